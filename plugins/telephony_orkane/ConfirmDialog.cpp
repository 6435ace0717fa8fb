#include "plugins/telephony_orkane/ConfirmDialog.h"

#include "bus/LogLine.h"
#include "foundation/DebugOutput.h"
#include "foundation/Format.h"
#include "foundation/WindowTools.h"
#include "plugins/telephony_orkane/ConfirmDialog.rc.h"
#include "plugins/telephony_orkane/Login.h"
#include "plugins/telephony_orkane/ModuleObjects.h"
#include "plugins/telephony_orkane/PbxWebsocket.h"
#include "plugins/telephony_orkane/TelephonySeams.h"

HANDLE volatile g_hConfirmThread;
volatile DWORD g_dwConfirmThreadId;
HWND volatile g_hWndConfirm;
volatile LONG g_bConfirmRequested;

namespace {

constexpr wchar_t kDefaultCaption[] = L"Benutzereingabe erforderlich";
constexpr wchar_t kDefaultText[] = L"Bitte best\u00e4tigen Sie Ihre Anmeldung in MyApp.";

// A request that comes while the dialog thread is ending (its dialog closed) is shown by that
// thread once more: a new thread cannot start before the old one has let go of its handle.
// Under g_confirmLock: the thread's dialog has ended, and a request came since.
SRWLOCK g_confirmLock = SRWLOCK_INIT;
bool g_confirmEnding;
bool g_confirmAgain;
// Under g_confirmLock: the run of the dialog thread that g_hConfirmThread, the two flags above
// and g_hWndConfirm belong to. Every start and every stop begins a new one: a thread that a
// stop took the handle of (and gave up waiting for) may end after the next login's thread has
// started, and then clears or closes nothing of it.
LONG g_confirmRun;
// The dialog thread's own run and dialog window.
thread_local LONG t_confirmRun = -1;
thread_local HWND t_confirmWindow;

// The caller holds g_confirmLock.
bool OwnsConfirmLocked()
{
    return t_confirmRun == g_confirmRun && g_hConfirmThread != nullptr;
}

void MarkDialogEnding()
{
    AcquireSRWLockExclusive(&g_confirmLock);
    if (OwnsConfirmLocked())
        g_confirmEnding = true;
    ReleaseSRWLockExclusive(&g_confirmLock);
}

// Clears g_hWndConfirm when it still names this thread's dialog.
void ForgetOwnWindow()
{
    HWND window = t_confirmWindow;
    t_confirmWindow = nullptr;
    if (window)
        InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&g_hWndConfirm), nullptr, window);
}

// The stop's close of a dialog of a thread it took (found by its thread, not by g_hWndConfirm).
BOOL CALLBACK PostOkToDialog(HWND window, LPARAM)
{
    wchar_t name[16] = L"";
    if (GetClassNameW(window, name, _countof(name)) && !wcscmp(name, L"#32770"))
        PostMessageW(window, WM_COMMAND, IDOK, 0);
    return TRUE;
}

}  // namespace

BOOL LoadLanguageText(UINT id, const wchar_t* defaultText, wchar_t* buf, size_t capacity)
{
    if (g_ResourceAccess.LoadStringCopy(id, buf, capacity))
        return TRUE;
    CopyText(buf, capacity, defaultText ? defaultText : L"");
    return FALSE;
}

void OnAuthorize()
{
    DebugPrintText(L"2FA Anforderung");
    LogLine(1, L"Func.DispatchMessages.Info.Authorize");
    InterlockedExchange(&g_bConfirmRequested, 1);
    AcquireSRWLockExclusive(&g_confirmLock);
    if (g_hConfirmThread) {
        // One dialog at a time; one that has closed already is shown again.
        if (g_confirmEnding)
            g_confirmAgain = true;
        ReleaseSRWLockExclusive(&g_confirmLock);
        return;
    }
    DWORD id = 0;
    const LONG run = ++g_confirmRun;
    HANDLE thread = CreateThread(nullptr, 2048, ConfirmThread, reinterpret_cast<LPVOID>((LONG_PTR)run),
                                 CREATE_SUSPENDED, &id);
    if (!thread) {
        ReleaseSRWLockExclusive(&g_confirmLock);
        LogLine(0, L"Func.DispatchMessages.Error.Confirm thread not started");
        return;
    }
    g_confirmEnding = g_confirmAgain = false;
    g_dwConfirmThreadId = id;
    g_hConfirmThread = thread;
    ReleaseSRWLockExclusive(&g_confirmLock);
    ResumeThread(thread);
}

DWORD WINAPI ConfirmThread(LPVOID param)
{
    HMODULE self = PinOwnModule();
    t_confirmRun = (LONG)(LONG_PTR)param;
    LogLine(2, L"Func.ConfirmThread.Begin");
    HANDLE own = nullptr;
    for (;;) {
        g_pfnBeforeConfirmDialog();
        INT_PTR result =
            DialogBoxParamW(OwnModule(), MAKEINTRESOURCEW(IDD_CONFIRM_LOGIN), nullptr, ConfirmDialogProc, 0);
        if (result == -1)
            LogLine(0, L"Func.ConfirmThread.Error.DialogBoxParamW %u", GetLastError());
        g_pfnAfterConfirmDialog();
        ForgetOwnWindow();
        MarkDialogEnding();
        Sleep(100);
        // A request that came since the dialog closed is shown; else the thread ends, and the
        // next request starts a new one. Whoever takes the handle closes it: this thread, or a
        // stop that waits for it. A thread whose handle a stop took owns nothing any more: the
        // handle, the flags and the window there may be the next login's dialog's.
        AcquireSRWLockExclusive(&g_confirmLock);
        bool owner = OwnsConfirmLocked();
        bool again = owner && g_confirmAgain && WaitForSingleObject(g_hStopWaits, 0) != WAIT_OBJECT_0;
        if (owner) {
            g_confirmAgain = false;
            g_confirmEnding = false;
            if (again)
                g_dwConfirmThreadId = GetCurrentThreadId();
            else
                own = InterlockedExchangePointer(const_cast<HANDLE*>(&g_hConfirmThread), nullptr);
        }
        ReleaseSRWLockExclusive(&g_confirmLock);
        if (!again)
            break;
        LogLine(2, L"Func.ConfirmThread.Info.Shown again");
    }
    // Only its own id: a thread the next request started may have stored its id already.
    InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(&g_dwConfirmThreadId), 0, (LONG)GetCurrentThreadId());
    LogLine(2, L"Func.ConfirmThread.End");
    if (own)
        CloseHandle(own);
    if (self)
        FreeLibraryAndExitThread(self, 0);
    return 0;
}

INT_PTR CALLBACK ConfirmDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        // Shown only while the plug-in does not stop and the dialog is still this thread's to
        // show: a thread that a stop gave up on must not take the next login's place.
        AcquireSRWLockExclusive(&g_confirmLock);
        bool show = OwnsConfirmLocked() && WaitForSingleObject(g_hStopWaits, 0) != WAIT_OBJECT_0;
        if (show) {
            t_confirmWindow = dialog;
            g_hWndConfirm = dialog;
        } else if (OwnsConfirmLocked()) {
            g_confirmEnding = true;
        }
        ReleaseSRWLockExclusive(&g_confirmLock);
        if (!show) {
            EndDialog(dialog, 2);  // no question any more
            return TRUE;
        }
        CenterWindow(dialog);
        wchar_t text[512];
        LoadLanguageText(20555, kDefaultCaption, text, _countof(text));
        SetWindowTextW(dialog, text);
        LoadLanguageText(20556, kDefaultText, text, _countof(text));
        SetDlgItemTextW(dialog, IDC_CONFIRM_TEXT, text);
        return TRUE;
    }
    case WM_COMMAND:
        // OK and the close box only close the dialog: the login goes on waiting for the PBX,
        // which the user's confirmation in the myApps client completes.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            g_pfnConfirmOkTaken();
            MarkDialogEnding();
            ForgetOwnWindow();
            InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(&g_dwConfirmThreadId), 0,
                                       (LONG)GetCurrentThreadId());
            EndDialog(dialog, 2);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

void CloseConfirmDialog()
{
    // Taken under the lock that the dialog thread stores it under. A login thread that a stop
    // gave up on leaves the dialog alone: it may be the next login's by now.
    AcquireSRWLockExclusive(&g_confirmLock);
    HWND window = GivenUpByStop() ? nullptr : g_hWndConfirm;
    if (window) {
        // Marked as ending at once: a request that comes before the dialog has taken the
        // command is shown again, not lost with this dialog.
        g_confirmEnding = true;
        g_hWndConfirm = nullptr;
    }
    ReleaseSRWLockExclusive(&g_confirmLock);
    if (!window)
        return;
    LogLine(2, L"Func.CloseConfirmDialog.Begin");
    // The dialog belongs to its own thread: it ends itself on the command (a window of another
    // thread cannot be destroyed from here). Posted, not sent: the caller waits for nothing of
    // that thread here (the end of a dialog's thread can take seconds under Wine, its input
    // method's teardown), and a stop waits for the thread within its own bound.
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    // The dialog's time to go, unless the plug-in stops.
    WaitForSingleObject(g_hStopWaits, 1000);
    LogLine(2, L"Func.CloseConfirmDialog.End");
}

void StopConfirmThread(DWORD wait)
{
    CloseConfirmDialog();
    // The handle and the dialog are taken, and a new run begun, at once: the thread, if it
    // outlives this wait, ends without touching what the next login's dialog thread holds.
    AcquireSRWLockExclusive(&g_confirmLock);
    HANDLE thread = InterlockedExchangePointer(const_cast<HANDLE*>(&g_hConfirmThread), nullptr);
    HWND window = thread ? g_hWndConfirm : nullptr;
    if (thread) {
        ++g_confirmRun;
        g_hWndConfirm = nullptr;
        g_confirmEnding = g_confirmAgain = false;
    }
    ReleaseSRWLockExclusive(&g_confirmLock);
    if (!thread)
        return;
    // A dialog that was still being created when it was closed shows up afterwards: it is
    // closed again until the thread ends or the bound is reached. Not terminated when it
    // overruns: it holds its own reference to the library and ends once its dialog is gone.
    // One that its thread has yet to create is not shown at all (no longer that thread's).
    // Overrunning is the ordinary course under Wine, whose EndDialog hides the dialog and waits
    // about 2 s for the window manager to confirm that (the whole wait where there is none),
    // and harmless: the thread owns nothing of a later run any more. So it is no error.
    const DWORD id = GetThreadId(thread);
    DWORD start = GetTickCount();
    for (;;) {
        if (window)
            PostMessageW(window, WM_COMMAND, IDOK, 0);
        if (WaitForThreadEnd(thread, 50))
            break;
        if (GetTickCount() - start >= wait) {
            LogLine(1, L"Func.StopConfirmThread.Warning.Confirm thread did not stop in %u ms, ends by itself", wait);
            break;
        }
        EnumThreadWindows(id, PostOkToDialog, 0);
        window = nullptr;
    }
    CloseHandle(thread);
    InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(&g_dwConfirmThreadId), 0, (LONG)id);
}

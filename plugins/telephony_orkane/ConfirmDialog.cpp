#include "plugins/telephony_orkane/ConfirmDialog.h"

#include "bus/LogLine.h"
#include "foundation/DebugOutput.h"
#include "foundation/Format.h"
#include "foundation/WindowTools.h"
#include "plugins/telephony_orkane/ConfirmDialog.rc.h"
#include "plugins/telephony_orkane/ModuleObjects.h"
#include "plugins/telephony_orkane/PbxWebsocket.h"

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

void MarkDialogEnding()
{
    AcquireSRWLockExclusive(&g_confirmLock);
    g_confirmEnding = true;
    ReleaseSRWLockExclusive(&g_confirmLock);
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
    HANDLE thread = CreateThread(nullptr, 2048, ConfirmThread, nullptr, CREATE_SUSPENDED, &id);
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

DWORD WINAPI ConfirmThread(LPVOID)
{
    HMODULE self = PinOwnModule();
    LogLine(2, L"Func.ConfirmThread.Begin");
    HANDLE own = nullptr;
    for (;;) {
        INT_PTR result =
            DialogBoxParamW(OwnModule(), MAKEINTRESOURCEW(IDD_CONFIRM_LOGIN), nullptr, ConfirmDialogProc, 0);
        if (result == -1)
            LogLine(0, L"Func.ConfirmThread.Error.DialogBoxParamW %u", GetLastError());
        g_hWndConfirm = nullptr;
        MarkDialogEnding();
        Sleep(100);
        // A request that came since the dialog closed is shown; else the thread ends, and the
        // next request starts a new one. Whoever takes the handle closes it: this thread, or a
        // stop that waits for it.
        AcquireSRWLockExclusive(&g_confirmLock);
        bool again = g_confirmAgain && WaitForSingleObject(g_hStopWaits, 0) != WAIT_OBJECT_0;
        g_confirmAgain = false;
        g_confirmEnding = false;
        if (again)
            g_dwConfirmThreadId = GetCurrentThreadId();
        else
            own = InterlockedExchangePointer(const_cast<HANDLE*>(&g_hConfirmThread), nullptr);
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
        if (WaitForSingleObject(g_hStopWaits, 0) == WAIT_OBJECT_0) {
            MarkDialogEnding();
            EndDialog(dialog, 2);  // the plug-in stops: no question any more
            return TRUE;
        }
        g_hWndConfirm = dialog;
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
            MarkDialogEnding();
            g_hWndConfirm = nullptr;
            g_dwConfirmThreadId = 0;
            EndDialog(dialog, 2);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

void CloseConfirmDialog()
{
    HWND window = g_hWndConfirm;
    if (!window)
        return;
    LogLine(2, L"Func.CloseConfirmDialog.Begin");
    // The dialog belongs to its own thread: it ends itself on the command (a window of another
    // thread cannot be destroyed from here). Posted, not sent: the caller waits for nothing of
    // that thread here (the end of a dialog's thread can take seconds under Wine, its input
    // method's teardown), and a stop waits for the thread within its own bound. Marked as
    // ending at once: a request that comes before the dialog has taken the command is shown
    // again, not lost with this dialog.
    MarkDialogEnding();
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    g_hWndConfirm = nullptr;
    // The dialog's time to go, unless the plug-in stops.
    WaitForSingleObject(g_hStopWaits, 1000);
    LogLine(2, L"Func.CloseConfirmDialog.End");
}

void StopConfirmThread(DWORD wait)
{
    CloseConfirmDialog();
    HANDLE thread = InterlockedExchangePointer(const_cast<HANDLE*>(&g_hConfirmThread), nullptr);
    if (!thread)
        return;
    // A dialog that was still being created when it was closed shows up afterwards: it is
    // closed again until the thread ends or the bound is reached. Not terminated when it
    // overruns: it holds its own reference to the library and ends once its dialog is gone.
    DWORD start = GetTickCount();
    while (!WaitForThreadEnd(thread, 50)) {
        if (GetTickCount() - start >= wait) {
            LogLine(0, L"Func.StopConfirmThread.Error.Confirm thread did not stop");
            break;
        }
        if (HWND window = g_hWndConfirm)
            PostMessageW(window, WM_COMMAND, IDOK, 0);
    }
    CloseHandle(thread);
    g_dwConfirmThreadId = 0;
}

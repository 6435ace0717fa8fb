#include "plugins/info_visette/Popup.h"

#include "bus/LogLine.h"
#include "foundation/DataFolder.h"
#include "foundation/FileTools.h"
#include "foundation/Format.h"
#include "foundation/PathTools.h"
#include "foundation/TextUtils.h"
#include "plugins/info_visette/HtmlContainer.h"
#include "plugins/info_visette/PopupPosition.h"
#include "plugins/info_visette/PopupTemplate.h"
#include "plugins/info_visette/VisetteSeams.h"
#include "plugins/info_visette/VisetteState.h"

#include <cwchar>

namespace {

const wchar_t kPopupClass[] = L"QorHTMLPopup";

wchar_t g_szLastUniqueCallID[63] = L"";
wchar_t g_szInfo[1023] = L"";
wchar_t g_szPartnerNumber[31] = L"";
wchar_t g_szLastCompareKey[1024] = L"";
wchar_t g_szPage[kPageCapacity] = L"";
wchar_t g_szShownPage[kPageCapacity] = L"";

int g_nPopupX = 0;
int g_nPopupY = 0;
DWORD g_dwPopupHeight = 150;
BOOL g_bOleInitialized = FALSE;

HANDLE g_hInfoThread = nullptr;
HANDLE g_hStopEvent = nullptr;
// Set when a display time starts: the idle display thread sleeps on it instead of looking at
// the count every 10 ms, which cost a resting host about 0.4 % of a core.
HANDLE g_hCountEvent = nullptr;
volatile DWORD g_dwInitThID = 0;

// The window the user had before the card: the card itself never activates, but a click on
// its page gives the browser control the focus, and with it the card the activation.
HWND g_hWndBeforeCard = nullptr;
// This thread's mouse hook while the card exists (see ClickHook).
HHOOK g_hClickHook = nullptr;

bool CanTakeActivation(HWND window, HWND card)
{
    return window && window != card && IsWindow(window) && IsWindowVisible(window) && IsWindowEnabled(window);
}

void RememberWindowBeforeCard(HWND window, HWND card)
{
    if (CanTakeActivation(window, card))
        g_hWndBeforeCard = window;
}

// A click on the card can make it the foreground window on Windows: the card's own style only
// keeps the system from activating it for the click, while the control, handling the click
// in this process (which thereby received the last input event, so it may set the foreground
// window), takes the focus and with it the activation. The window in front just before that
// is the one to get it back, whichever the user switched to since the card appeared. The
// card's WM_MOUSEACTIVATE cannot tell it: the control's windows need not pass that message on.
// This thread's mouse hook sees every click before it is handled, on any window of the card.
LRESULT CALLBACK ClickHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && lParam) {
        switch (wParam) {
        case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: case WM_XBUTTONDOWN:
        case WM_NCLBUTTONDOWN: case WM_NCRBUTTONDOWN: case WM_NCMBUTTONDOWN: case WM_NCXBUTTONDOWN: {
            HWND card = g_hPopup;
            HWND clicked = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam)->hwnd;
            if (card && clicked && GetAncestor(clicked, GA_ROOT) == card)
                RememberWindowBeforeCard(GetForegroundWindow(), card);
            break;
        }
        default:
            break;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Before the card is hidden or destroyed: when it has the activation, the window the user had
// before gets it back, while it is still a visible window; else this thread keeps no active
// window. Never the host's main window, which is never shown: keystrokes would go nowhere.
// (Under Wine, hiding or destroying the active card would also wait for a window manager, 2 s
// without one.)
void GiveUpActivation(HWND card)
{
    if (!card)
        return;
    const bool foreground = GetForegroundWindow() == card;
    if (!foreground && GetActiveWindow() != card)
        return;
    HWND back = CanTakeActivation(g_hWndBeforeCard, card) ? g_hWndBeforeCard : nullptr;
    if (back && foreground)
        SetForegroundWindow(back);  // the user's program, whichever it is
    else if (back && GetWindowThreadProcessId(back, nullptr) == GetCurrentThreadId())
        SetActiveWindow(back);
    if (GetActiveWindow() == card)
        SetActiveWindow(nullptr);
}

// Posted to the popup by the display thread when a display time has ended.
const UINT kMsgTimeUp = WM_APP + 1;

// In the window thread, where every card is shown. A card shown or refreshed since the
// display thread sent its word has set its own display time: the hide was meant for an
// earlier card, and the card now shown stays, open to its call's later deliveries.
void HideCardWhoseTimeIsUp(HWND window)
{
    if (g_dwRestLoopCount > 0) {
        LogLine(3, L"Func.PopupWndProc.Info.Hide of an earlier card ignored");
        return;
    }
    GiveUpActivation(window);
    ShowWindow(window, SW_HIDE);
    g_bPopupClosed = 1;
    LogLine(3, L"Func.InfoLoopThread.Info.Popup hidden");
}

LRESULT CALLBACK PopupWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        g_hPopup = window;
        int result = EmbedBrowserObject(window);
        if (result != 0)
            LogLine(0, L"Func.PopupWndProc.Error.EmbedBrowserObject %d", result);
        break;
    }
    case WM_DESTROY:
        UnEmbedBrowserObject();
        break;
    case WM_SIZE:
        ResizeBrowser(LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_MOUSEACTIVATE:
        // A click on the card must not take the focus from the user's program. (The window in
        // front before the click was noted by ClickHook.)
        return MA_NOACTIVATE;
    case WM_ACTIVATE:
        // Activated all the same (the control took the focus): the window it took it from.
        if (LOWORD(wParam) != WA_INACTIVE)
            RememberWindowBeforeCard(reinterpret_cast<HWND>(lParam), window);
        break;
    case kMsgTimeUp:
        HideCardWhoseTimeIsUp(window);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void CreateHTMLPopup()
{
    if (g_hPopup && IsWindow(g_hPopup)) {
        LogLine(3, L"Func.CreateHTMLPopup.Abort");
        return;
    }
    // The control is an apartment object: this thread must be a single-threaded apartment.
    HRESULT hr = OleInitialize(nullptr);
    g_bOleInitialized = SUCCEEDED(hr);
    if (!g_bOleInitialized)
        LogLine(0, L"Func.CreateHTMLPopup.Error.OleInitialize 0x%08X", static_cast<unsigned>(hr));
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = PopupWndProc;
    wc.hInstance = g_hInstance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kPopupClass;
    RegisterClassExW(&wc);
    // Made hidden and never activated: the card must not take the focus from the user's
    // program, and hiding a window that was once active waits for the window manager (under
    // Wine up to 2 s per hide, in the host's window thread).
    HWND popup = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kPopupClass, L"",
                                 WS_POPUP | WS_CLIPSIBLINGS | WS_DLGFRAME, 0, 0, 10, 10,
                                 g_hWndParent && IsWindow(g_hWndParent) ? g_hWndParent : nullptr, nullptr, g_hInstance,
                                 nullptr);
    if (!popup) {
        LogLine(0, L"Func.CreateHTMLPopup.Error.CreateWindowEx %u", static_cast<unsigned>(GetLastError()));
        g_hPopup = nullptr;
        return;
    }
    g_hPopup = popup;
    ShowWindow(popup, SW_HIDE);
    if (!g_hClickHook)
        g_hClickHook = SetWindowsHookExW(WH_MOUSE, ClickHook, nullptr, GetCurrentThreadId());
}

void CalculatePosition(DWORD popupHeight)
{
    RECT taskbarRect;
    const RECT* taskbar = nullptr;
    HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
    if (tray && GetWindowRect(tray, &taskbarRect))
        taskbar = &taskbarRect;
    POINT p = CalculatePopupPosition(g_rcUsedScreen, taskbar, g_Settings.UsedPosition,
                                     static_cast<int>(g_dwPopupWidth), static_cast<int>(popupHeight));
    g_nPopupX = p.x;
    g_nPopupY = p.y;
}

// True when the card is on the screen (shown now, or unchanged and still shown).
bool ShowTeaser()
{
    const QorResultRecord* r = g_CallStruct.Results;
    wchar_t key[_countof(g_szLastCompareKey)];
    FormatW(key, _countof(key), L"Number:%s CallID:%d Call:%d Info0:%s Info1:%s Info2:%s", g_CallStruct.PartnerNumber,
            static_cast<int>(g_CallStruct.CallID), static_cast<int>(g_CallStruct.Call), r[0].IdentInfo,
            r[1].IdentInfo, r[2].IdentInfo);
    // Unchanged data needs nothing new, but only while the card is still on the screen.
    if (wcscmp(key, g_szLastCompareKey) == 0 && g_hPopup && IsWindowVisible(g_hPopup)) {
        LogLine(3, L"Func.ShowTeaser.Info.No changes");
        return true;
    }
    CopyText(g_szLastCompareKey, _countof(g_szLastCompareKey), key);
    g_MonitorPosition.UpdateMonitorRect();
    PrepareHtmlCode_2(g_szPage, _countof(g_szPage));
    if (!g_szPage[0]) {
        LogLine(0, L"Func.ShowTeaser.Error.No pagefile found (%s)", GetTemplatePath());
        g_szLastCompareKey[0] = L'\0';
        return false;
    }
    CopyText(g_szShownPage, _countof(g_szShownPage), g_szPage);
    CreateHTMLPopup();
    if (!g_hPopup)
        return false;
    RECT old = {0, 0, 0, 0};
    GetWindowRect(g_hPopup, &old);
    GiveUpActivation(g_hPopup);
    SetWindowPos(g_hPopup, nullptr, old.left, old.top, static_cast<int>(g_dwPopupWidth),
                 static_cast<int>(g_dwPopupHeight), SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    DisplayHTMLStr(g_szShownPage, &g_dwPopupHeight);
    CalculatePosition(g_dwPopupHeight);
    RememberWindowBeforeCard(GetForegroundWindow(), g_hPopup);
    SetWindowPos(g_hPopup, HWND_TOPMOST, g_nPopupX, g_nPopupY, static_cast<int>(g_dwPopupWidth),
                 static_cast<int>(g_dwPopupHeight), SWP_SHOWWINDOW | SWP_NOACTIVATE);
    LogLine(3, L"Func.ShowTeaser.Info.Shown at %d,%d size %u x %u", g_nPopupX, g_nPopupY,
            static_cast<unsigned>(g_dwPopupWidth), static_cast<unsigned>(g_dwPopupHeight));
    return true;
}

bool StopRequested(DWORD milliseconds)
{
    return !g_hStopEvent || WaitForSingleObject(g_hStopEvent, milliseconds) == WAIT_OBJECT_0 || !g_dwInitThID;
}

void CloseEventHandle(HANDLE* event)
{
    if (*event) {
        CloseHandle(*event);
        *event = nullptr;
    }
}

// Waits for a display time to start, the stop request, or a second at most (a count set
// without the event is still seen then); true on the stop request.
bool StopRequestedWhileIdle()
{
    if (!g_hStopEvent || !g_hCountEvent)
        return StopRequested(10);
    HANDLE events[] = {g_hStopEvent, g_hCountEvent};
    return WaitForMultipleObjects(2, events, FALSE, 1000) == WAIT_OBJECT_0 || !g_dwInitThID;
}

// Counts the display time down. It never touches the popup itself: at the end of a display
// time it asks the window thread to hide the card (without waiting for it, as the window
// thread may at that moment be waiting for this thread to end).
DWORD WINAPI InfoLoopThread(void*)
{
    while (!StopRequested(0)) {
        while (g_dwRestLoopCount == 0)
            if (StopRequestedWhileIdle())
                goto leave;
        bool ranOut = false;  // this thread counted the last second away (no close did)
        for (;;) {
            LONG count = g_dwRestLoopCount;
            if (count <= 0)
                break;
            ranOut = InterlockedCompareExchange(&g_dwRestLoopCount, count - 1, count) == count && count == 1;
            if (StopRequested(1000))
                goto leave;
        }
        if (ranOut)
            LogLine(3, L"Func.InfoLoopThread.Info.Time up");
        HWND popup = g_hPopup;
        if (popup)
            PostMessageW(popup, kMsgTimeUp, 0, 0);
        if (StopRequested(25))
            break;
    }
leave:
    return 0;
}

}  // namespace

const wchar_t* GetTemplatePath()
{
    thread_local wchar_t t_path[520];
    FormatW(t_path, _countof(t_path), L"%sLayout\\UsedStyle.html", GetModuleFolderOf(g_hInstance));
    return t_path;
}

void PrepareHtmlCode_2(wchar_t* page, size_t capacity)
{
    g_dwPopupHeight = 150;
    TemplateLoad load = LoadPageTemplate(GetTemplatePath(), page, capacity);
    if (load != TemplateLoad::Ok) {
        LogLine(0, L"Func.PrepareHtmlCode_2.Error.Template %s: %s", GetTemplatePath(),
                load == TemplateLoad::Missing    ? L"missing"
                : load == TemplateLoad::Empty    ? L"empty"
                : load == TemplateLoad::TooLarge ? L"too large"
                                                 : L"unreadable");
        return;
    }
    wchar_t headline[256];
    wchar_t unknown[256];
    CopyText(headline, _countof(headline), g_Resource.GetString(10009, L"Incoming call"));
    CopyText(unknown, _countof(unknown), g_Resource.GetString(10022, L"Unknown number"));
    wchar_t layout[520];
    FormatW(layout, _countof(layout), L"%sLayout\\", GetModuleFolderOf(g_hInstance));
    PageTexts texts = {headline, unknown, layout, g_dwScalePercent};
    FillPage(page, capacity, g_CallStruct, g_szPartnerNumber, texts);
    if (g_dwGlobalDebugLevel >= 5) {
        wchar_t path[520];
        FormatW(path, _countof(path), L"%s\\Popup.html", GetDataFolder(L"LOG"));
        WriteUtf8File(path, page, FALSE, TRUE);
    }
}

namespace {

void StartDisplayTime(LONG seconds)
{
    g_dwRestLoopCount = seconds;
    if (seconds && g_hCountEvent)
        SetEvent(g_hCountEvent);
}

// A call that has ended is no longer the card's: the next connection numbers its calls afresh,
// and its call of the same number and id is a new one.
void ForgetEndedCall(const wchar_t* uniqueCallId)
{
    if (g_szLastUniqueCallID[0] && wcscmp(uniqueCallId, g_szLastUniqueCallID) == 0) {
        LogLine(3, L"Func.ForgetEndedCall.Info.Call %s ended", uniqueCallId);
        g_szLastUniqueCallID[0] = L'\0';
    }
}

}  // namespace

void DoInfo(const wchar_t* xml)
{
    g_MonitorPosition.UpdateMonitorRect();
    CQorCallStruct incoming(xml);
    if (lstrcmpiW(incoming.Event, L"OnReceived") != 0) {
        if (lstrcmpiW(incoming.Event, L"OnConnectionCleared") == 0)
            ForgetEndedCall(incoming.UniqueCallID);
        LogLine(3, L"Func.DoInfo.Abort");
        return;
    }
    g_CallStruct = incoming;
    CopyText(g_szInfo, _countof(g_szInfo), g_CallStruct.Results[0].IdentInfo);
    if (wcscmp(g_CallStruct.UniqueCallID, g_szLastUniqueCallID) != 0) {
        LogLine(3, L"Func.DoInfo.Info.New call");
        g_bPopupClosed = 0;
        CopyText(g_szLastUniqueCallID, _countof(g_szLastUniqueCallID), g_CallStruct.UniqueCallID);
    } else if (g_bPopupClosed) {
        LogLine(3, L"Func.DoInfo.Info.Popup of this call closed");
        return;
    }
    CopyText(g_szPartnerNumber, _countof(g_szPartnerNumber), g_CallStruct.PartnerNumber);
    EnterCriticalSection(&g_csPopup);
    // The longest time plus the 0xFFFFFF of an unlimited card is exactly the largest signed
    // count: a count of 2^31 or more would wrap below zero and hide the card at once.
    static_assert(kMaxDuration + 0xFFFFFFull == 0x7FFFFFFFull, "the display count stays signed");
    const LONG count =
        static_cast<LONG>(ClampDuration(g_Settings.Duration) + (g_Settings.UseDuration ? 0 : 0xFFFFFF));
    // Set before the show: an earlier card's time that runs out while this one is built finds
    // a card with a time of its own, and its hide is dropped.
    StartDisplayTime(count);
    // And again once shown, so that the time counts from when the card is on the screen:
    // building the page and making the browser can take longer than the whole display time.
    StartDisplayTime(ShowTeaser() ? count : 0);
    LeaveCriticalSection(&g_csPopup);
}

void DoCallState(const wchar_t* xml)
{
    // Every leg of a call ends with its state Idle, also where the call's clearing record goes
    // out with another leg (a call ringing on several devices).
    if (lstrcmpiW(GetValueByKeyword(xml, L"Event"), L"Idle") != 0)
        return;
    const DWORD callId = static_cast<DWORD>(_wtoi(GetValueByKeyword(xml, L"CallID")));
    CQorCallStruct ended;
    ended.SetUniqueCallID(callId, GetValueByKeyword(xml, L"CallerID"));
    ForgetEndedCall(ended.UniqueCallID);
}

void CloseHTMLPopup()
{
    if (g_hPopup) {
        HWND popup = g_hPopup;
        g_hPopup = nullptr;
        if (IsWindow(popup)) {
            GiveUpActivation(popup);
            DestroyWindow(popup);
        }
        g_hWndBeforeCard = nullptr;
        // The window is gone; a page shown again later must be built again.
        g_szLastCompareKey[0] = L'\0';
    }
    // Before the module may be unloaded: the hook's code is the module's.
    if (g_hClickHook) {
        UnhookWindowsHookEx(g_hClickHook);
        g_hClickHook = nullptr;
    }
    UnregisterClassW(kPopupClass, g_hInstance);
    if (g_bOleInitialized) {
        OleUninitialize();
        g_bOleInitialized = FALSE;
    }
}

void DoClosePopup()
{
    // As the page's own close: the call's later deliveries are refused, and no display time
    // counts on for a card that is gone.
    g_bPopupClosed = 1;
    g_dwRestLoopCount = 0;
    CloseHTMLPopup();
}

void ResetPopupState()
{
    g_szLastUniqueCallID[0] = L'\0';
    g_szLastCompareKey[0] = L'\0';
    g_dwRestLoopCount = 0;
    g_bPopupClosed = 0;
}

BOOL StartInfoLoopThread()
{
    if (g_hInfoThread)
        return TRUE;
    g_hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_hStopEvent)
        return FALSE;
    g_hCountEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD id = 0;
    // Default security: the thread handle is this module's alone. Suspended until its run flag
    // is set: a thread that looked before would take itself for stopped and end at once.
    g_hInfoThread = g_pfnCreateThread(nullptr, 65536, InfoLoopThread, nullptr,
                                      CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
    if (!g_hInfoThread) {
        LogLine(0, L"Func.StartInfoLoopThread.Error.CreateThread %u", static_cast<unsigned>(GetLastError()));
        CloseHandle(g_hStopEvent);
        g_hStopEvent = nullptr;
        CloseEventHandle(&g_hCountEvent);
        return FALSE;
    }
    g_dwInitThID = id;
    ResumeThread(g_hInfoThread);
    return TRUE;
}

void StopInfoLoopThread()
{
    if (!g_hInfoThread)
        return;
    g_dwInitThID = 0;
    SetEvent(g_hStopEvent);
    if (WaitForSingleObject(g_hInfoThread, 5000) != WAIT_OBJECT_0) {
        // Last resort: the thread takes no lock, so ending it cannot leave one held.
        LogLine(0, L"Func.StopInfoLoopThread.Error.Thread did not end; terminated");
        TerminateThread(g_hInfoThread, 1);
        WaitForSingleObject(g_hInfoThread, 1000);
    }
    CloseHandle(g_hInfoThread);
    CloseHandle(g_hStopEvent);
    g_hInfoThread = nullptr;
    g_hStopEvent = nullptr;
    CloseEventHandle(&g_hCountEvent);
}

BOOL IsInfoLoopThreadRunning()
{
    return g_hInfoThread && WaitForSingleObject(g_hInfoThread, 0) == WAIT_TIMEOUT;
}

void AbandonInfoLoopThread()
{
    if (!g_hInfoThread)
        return;
    g_dwInitThID = 0;
    TerminateThread(g_hInfoThread, 1);
    CloseHandle(g_hInfoThread);
    CloseHandle(g_hStopEvent);
    g_hInfoThread = nullptr;
    g_hStopEvent = nullptr;
    CloseEventHandle(&g_hCountEvent);
}

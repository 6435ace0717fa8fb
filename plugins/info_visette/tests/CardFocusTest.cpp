// The card and the keyboard, through the real PluginInfoVisette.DLL: the card never takes the
// focus from the user's program, and a card the user clicked (its page's control then has the
// focus, and the card the activation) gives the activation back when it goes. The foreground
// window is the desktop's, shared by every program on it: this program runs alone.
#include "plugins/info_visette/tests/VisetteDllHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace visette_test;

const wchar_t kUserClass[] = L"VisetteFocusTestUserProgram";

HWND MakeUserWindow()
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kUserClass;
    RegisterClassW(&wc);
    return CreateWindowExW(0, kUserClass, L"user's program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60, 320, 200,
                           nullptr, nullptr, wc.hInstance, nullptr);
}

// The program the user types in: a visible window on a thread of its own, as another
// program's window is.
class UserProgram {
public:
    UserProgram()
    {
        m_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_thread = CreateThread(nullptr, 0, Run, this, 0, &m_threadId);
        WaitForSingleObject(m_ready, 5000);
    }
    ~UserProgram()
    {
        PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
        WaitForSingleObject(m_thread, 5000);
        CloseHandle(m_thread);
        CloseHandle(m_ready);
    }
    HWND hwnd() const { return m_hwnd; }
    // The user closes it.
    void Close()
    {
        PostMessageW(m_hwnd, WM_CLOSE, 0, 0);
        const ULONGLONG end = GetTickCount64() + 3000;
        while (IsWindow(m_hwnd) && GetTickCount64() < end)
            Sleep(10);
    }

private:
    static DWORD WINAPI Run(void* param)
    {
        auto* self = static_cast<UserProgram*>(param);
        self->m_hwnd = MakeUserWindow();
        SetEvent(self->m_ready);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (IsWindow(self->m_hwnd))
            DestroyWindow(self->m_hwnd);
        return 0;
    }

    HANDLE m_ready = nullptr;
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
    HWND m_hwnd = nullptr;
};

bool IsCardWindow(HWND window)
{
    HWND root = GetAncestor(window, GA_ROOT);
    wchar_t name[64] = L"";
    return root && GetClassNameW(root, name, _countof(name)) && wcscmp(name, L"QorHTMLPopup") == 0;
}

// Every activation and focus change this thread asks of the system that lands on the card or
// a window in it (the card and the plug-in live in the host's window thread, here this one).
class CardFocusRecorder {
public:
    CardFocusRecorder()
    {
        s_events.clear();
        m_hook = SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId());
    }
    ~CardFocusRecorder() { UnhookWindowsHookEx(m_hook); }
    bool hooked() const { return m_hook != nullptr; }
    // What was recorded since the last call.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(s_events);
        return taken;
    }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        HWND target = reinterpret_cast<HWND>(wParam);
        if ((code == HCBT_ACTIVATE || code == HCBT_SETFOCUS) && target && IsCardWindow(target))
            s_events.push_back(code == HCBT_ACTIVATE ? "the card activated" : "the focus to the card");
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    inline static std::vector<std::string> s_events;
    HHOOK m_hook = nullptr;
};

// Makes the window the foreground window; false when the system did not.
bool BringToFront(HWND window)
{
    SetForegroundWindow(window);
    return PumpUntil([&] { return GetForegroundWindow() == window; }, 2000);
}

class CardFocus : public ::testing::Test {
protected:
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, ProgramKey().c_str()); }
    RecordingWindow host;  // the host's main window, never shown
};

}  // namespace

// Made, shown, rebuilt, hidden, shown again, closed and made anew, the card never asks for the
// activation or the focus: the user's program keeps the keyboard the whole time.
TEST_F(CardFocus, TheCardNeverTakesTheFocus)
{
    WriteSettings({{L"Duration", L"1"}});
    UserProgram user;
    ASSERT_NE(nullptr, user.hwnd());
    ASSERT_TRUE(BringToFront(user.hwnd()));
    Plugin p(DistPlugin());
    ASSERT_NE(nullptr, p.module);
    p.afterLoad();
    CardFocusRecorder recorder;
    ASSERT_TRUE(recorder.hooked());
    auto shown = [] { return FindPopup() && IsWindowVisible(FindPopup()); };
    const std::wstring ringing = CallEvent(L"OnReceived", 51, L"+4930111", nullptr);
    const std::wstring found = CallEvent(L"OnReceived", 51, L"+4930111", L"Name: Jane Roe;");
    const std::wstring next = CallEvent(L"OnReceived", 52, L"+4930222", nullptr);
    const std::wstring after = CallEvent(L"OnReceived", 53, L"+4930333", nullptr);
    enum Action { kCall, kWait, kClose };
    const struct {
        const char* step;
        Action action;
        const std::wstring* call;
        bool visible;
    } steps[] = {
        {"a call makes and shows the card", kCall, &ringing, true},
        {"its search result rebuilds it", kCall, &found, true},
        {"its time runs out", kWait, nullptr, false},
        {"the next call shows it again", kCall, &next, true},
        {"the bus closes it", kClose, nullptr, false},
        {"a call after the close makes it anew", kCall, &after, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        if (s.action == kCall)
            p.busProcess(QOR_BUSMSG_CALLEVENT, const_cast<wchar_t*>(s.call->c_str()));
        else if (s.action == kClose)
            p.Bus(QOR_BUSMSG_CLOSEPOPUP);
        EXPECT_TRUE(PumpUntil([&] { return shown() == s.visible; }, 4000));
        PumpFor(100);
        EXPECT_EQ(std::vector<std::string>{}, recorder.Take());
        EXPECT_EQ(user.hwnd(), GetForegroundWindow());
    }
}

namespace {

// The user clicks the window as a user does: the cursor to its middle, the left button
// pressed and let go through the system's input, so that the click comes with its
// WM_MOUSEACTIVATE and passes this thread's mouse hooks. Returns once this thread has taken
// the button's release (a hook of its own sees it), false when it never came.
HWND g_clickTarget = nullptr;
bool g_clickReleased = false;

LRESULT CALLBACK SeeRelease(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && wParam == WM_LBUTTONUP &&
        GetAncestor(reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam)->hwnd, GA_ROOT) == g_clickTarget)
        g_clickReleased = true;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Returns once the thread of the window has handled what was sent to it before (bounded; at
// once when the window is gone).
void SettleThreadOf(HWND window)
{
    DWORD_PTR ignored = 0;
    if (IsWindow(window))
        SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
    PumpFor(50);
}

// A control that keeps a click's WM_MOUSEACTIVATE to itself, as the card's browser control may:
// the card then never sees the message.
WNDPROC g_controlProc = nullptr;

LRESULT CALLBACK KeepMouseActivate(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MOUSEACTIVATE)
        return MA_NOACTIVATE;
    return CallWindowProcW(g_controlProc, window, message, wParam, lParam);
}

bool ClickOn(HWND window)
{
    g_clickTarget = window;
    g_clickReleased = false;
    HHOOK hook = SetWindowsHookExW(WH_MOUSE, SeeRelease, nullptr, GetCurrentThreadId());
    RECT r = {};
    GetWindowRect(window, &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    bool sent = SendInput(2, input, sizeof(INPUT)) == 2;
    bool released = sent && hook && PumpUntil([] { return g_clickReleased; }, 3000);
    if (hook)
        UnhookWindowsHookEx(hook);
    return released;
}

}  // namespace

// A card the user clicked has the activation; when it goes (its time is up, the bus closes
// it, a search result rebuilds it), the window that was in front just before the click has it
// again, also when the user switched to it after the card appeared. Never the host's main
// window, which is not shown, nor a window hidden meanwhile: the user's keystrokes would go
// nowhere. The click is a real one; the card's control taking the focus on it is imitated
// (Wine has no HTML engine), as is the foreground that this gives the card on Windows.
TEST_F(CardFocus, AClickedCardGivesTheActivationBackWhenItGoes)
{
    enum End { kTimeUp, kClosed, kRebuilt };
    enum Before { kOtherProgram, kHostsOwnWindow, kGoneMeanwhile, kHiddenMeanwhile, kSwitchedTo };
    const struct {
        const char* what;
        End end;
        Before before;
        bool controlKeepsTheClick = false;
    } cases[] = {
        {"its time is up", kTimeUp, kOtherProgram},
        {"the bus closes it", kClosed, kOtherProgram},
        {"a search result rebuilds it", kRebuilt, kOtherProgram},
        {"a window of the host's own before it", kTimeUp, kHostsOwnWindow},
        {"the user switched programs between the card's show and the click", kClosed, kSwitchedTo},
        {"the user switched programs, then its time is up", kTimeUp, kSwitchedTo},
        {"the user switched programs; the control keeps the click's WM_MOUSEACTIVATE", kClosed, kSwitchedTo, true},
        {"the window before it is gone: no hidden window gets it", kClosed, kGoneMeanwhile},
        {"the window before it was hidden meanwhile: it does not get it", kClosed, kHiddenMeanwhile},
    };
    WriteSettings({{L"Duration", L"1"}});
    Plugin p(DistPlugin());
    ASSERT_NE(nullptr, p.module);
    p.afterLoad();
    auto shown = [] { return FindPopup() && IsWindowVisible(FindPopup()); };
    // One for all cases: under Wine, a window that was once active takes 2 s to go without a
    // window manager.
    UserProgram other;
    UserProgram switchedTo;
    ASSERT_NE(nullptr, other.hwnd());
    ASSERT_NE(nullptr, switchedTo.hwnd());
    HWND own = MakeUserWindow();
    DWORD callId = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool meanwhile = c.before == kGoneMeanwhile || c.before == kHiddenMeanwhile;
        std::unique_ptr<UserProgram> lost(meanwhile ? new UserProgram : nullptr);
        HWND atShow = c.before == kHostsOwnWindow ? own : lost ? lost->hwnd() : other.hwnd();
        ASSERT_NE(nullptr, atShow);
        ASSERT_TRUE(BringToFront(atShow));

        ++callId;
        const std::wstring ringing = CallEvent(L"OnReceived", callId, L"+4930111", nullptr);
        const std::wstring found = CallEvent(L"OnReceived", callId, L"+4930111", L"Name: Jane Roe;");
        p.busProcess(QOR_BUSMSG_CALLEVENT, const_cast<wchar_t*>(ringing.c_str()));
        ASSERT_TRUE(PumpUntil(shown, 4000));
        EXPECT_EQ(atShow, GetForegroundWindow()) << "the card took the foreground when shown";
        HWND before = atShow;
        if (c.before == kSwitchedTo) {
            before = switchedTo.hwnd();
            ASSERT_TRUE(BringToFront(before));
        }

        // The user clicks the card: the click itself leaves the foreground where it was, then
        // its control takes the focus, and the card the activation and the foreground.
        HWND card = FindPopup();
        HWND control = GetWindow(card, GW_CHILD);
        if (c.controlKeepsTheClick) {
            ASSERT_NE(nullptr, control);
            g_controlProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(KeepMouseActivate)));
        }
        ASSERT_TRUE(ClickOn(card));
        if (c.controlKeepsTheClick)
            SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_controlProc));
        EXPECT_EQ(before, GetForegroundWindow()) << "the click itself activated the card";
        ASSERT_TRUE(BringToFront(card));
        if (control)
            SetFocus(control);
        ASSERT_EQ(card, GetActiveWindow());
        if (c.before == kGoneMeanwhile) {
            lost->Close();
        } else if (c.before == kHiddenMeanwhile) {
            ShowWindowAsync(lost->hwnd(), SW_HIDE);
            ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(lost->hwnd()); }, 5000));
            // Under Wine its thread then waits for a window manager (2 s without one).
            SettleThreadOf(lost->hwnd());
        }

        const ULONGLONG start = GetTickCount64();
        if (c.end == kTimeUp) {
            EXPECT_TRUE(PumpUntil([&] { return !shown(); }, 5000));
        } else if (c.end == kClosed) {
            p.Bus(QOR_BUSMSG_CLOSEPOPUP);
            EXPECT_EQ(nullptr, FindPopup());
        } else {
            p.busProcess(QOR_BUSMSG_CALLEVENT, const_cast<wchar_t*>(found.c_str()));
            EXPECT_TRUE(shown()) << "the rebuilt card is shown again";
        }
        if (c.end != kTimeUp) {
            EXPECT_LT(GetTickCount64() - start, 1500u) << "the host's window thread was held";
        }
        if (meanwhile) {
            // What the card's end asked of the user's thread has been handled once it answers.
            SettleThreadOf(before);
            EXPECT_NE(host.hwnd(), GetForegroundWindow());
            EXPECT_NE(before, GetForegroundWindow()) << "the activation went to a window the user cannot see";
        } else {
            EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == before; }, 2000))
                << "the foreground window is " << GetForegroundWindow() << ", the host's " << host.hwnd()
                << ", the one in front when the card was shown " << atShow;
        }
        EXPECT_NE(host.hwnd(), GetActiveWindow());
        EXPECT_NE(card, GetForegroundWindow());

        p.Bus(QOR_BUSMSG_CLOSEPOPUP);
    }
    DestroyWindow(own);
}

// The real PluginInfoVisette.DLL from the installed layout, driven as the host drives it: a
// recording host window, the exports bound by their plain names, settings in the registry
// store, and the popup as a real window.
#include "plugins/info_visette/tests/VisetteDllHarness.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace visette_test;

// The threads of this process now.
// Threads of this process that started in the plug-in's own code: other threads come and go
// under Wine (its own helpers), so a count of all of them is no measure of the plug-in's.
struct CodeRange {
    explicit CodeRange(HMODULE module) : base(reinterpret_cast<const BYTE*>(module))
    {
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        end = base + reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew)->OptionalHeader.SizeOfImage;
    }
    const BYTE* base;
    const BYTE* end;
};

size_t PluginThreads(const CodeRange& code)
{
    using QueryThread = LONG(WINAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
    static const auto query = reinterpret_cast<QueryThread>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
    const int kThreadQuerySetWin32StartAddress = 9;
    size_t n = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry = {sizeof(entry)};
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId())
            continue;
        HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread)
            continue;
        PVOID start = nullptr;
        if (query && query(thread, kThreadQuerySetWin32StartAddress, &start, sizeof start, nullptr) == 0)
            n += static_cast<const BYTE*>(start) >= code.base && static_cast<const BYTE*>(start) < code.end;
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return n;
}

// The plug-in's threads once the count is as expected or the time is up. Wine learns a new
// thread's start address only when the thread first runs, which on a loaded machine can be
// some time after CreateThread returned.
size_t PluginThreadsOnceSettled(const CodeRange& code, size_t expected)
{
    const ULONGLONG end = GetTickCount64() + 3000;
    size_t n = PluginThreads(code);
    while (n != expected && GetTickCount64() < end) {
        Sleep(10);
        n = PluginThreads(code);
    }
    return n;
}

class VisetteDll : public ::testing::Test {
protected:
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, ProgramKey().c_str()); }
    RecordingWindow host;  // before the plug-in is loaded: it looks for the host window then
};

}  // namespace

TEST_F(VisetteDll, ExportsResolveByPlainNameAndIdentifyThePlugin)
{
    WriteSettings({});
    Plugin p(DistPlugin());
    ASSERT_NE(nullptr, p.module) << GetLastError();
    ASSERT_TRUE(p.busProcess && p.getId && p.afterLoad && p.beforeClose && p.getName && p.getDisable &&
                p.isUnicode && p.canDisable && p.setDisable && p.showConfig && p.ignore);
    EXPECT_EQ(nullptr, GetProcAddress(p.module, "DLL_IsBetaVersion"));
    EXPECT_EQ(507u, p.getId());
    EXPECT_STREQ(L"Visette", p.getName());
    EXPECT_EQ(1u, p.isUnicode());
    EXPECT_EQ(1u, p.canDisable());
    EXPECT_EQ(0u, p.getDisable());
    p.setDisable(1);
    EXPECT_EQ(1, *p.ignore);
    EXPECT_EQ(1u, p.getDisable());
    p.setDisable(0);

    // Start runs the display thread and stop ends it and saves the settings; a second stop
    // does nothing, and a restart after it works.
    p.Bus(QOR_BUSMSG_DEBUGLEVEL, Value(L"Level", L"2"));
    auto saves = [&] { return Count(host, L"Write Settings OK! (Duration)"); };
    const struct {
        const char* step;
        bool start;
        size_t threads;
        int saves;
    } steps[] = {
        {"start", true, 1, 0},
        {"stop", false, 0, 1},
        {"second stop", false, 0, 1},
        {"restart", true, 1, 1},
        {"stop after restart", false, 0, 2},
    };
    for (const auto& s : steps) {
        if (s.start)
            p.afterLoad();
        else
            p.beforeClose();
        PumpFor(30);
        // A stop has waited for the thread's end; a start has not waited for its beginning.
        const CodeRange code(p.module);
        EXPECT_EQ(s.threads, s.start ? PluginThreadsOnceSettled(code, s.threads) : PluginThreads(code)) << s.step;
        EXPECT_EQ(s.saves, saves()) << s.step;
    }
}

// The bus types every module handles: forced ignore takes the user's switch away until
// allow-disable gives it back; the flag exports follow; debug level and scheme are taken
// even while the plug-in is switched off.
TEST_F(VisetteDll, CommonBusTypesDriveTheModuleFlags)
{
    WriteSettings({});
    Plugin p(DistPlugin());
    ASSERT_NE(nullptr, p.module);
    p.afterLoad();
    const struct {
        const char* step;
        DWORD type;      // 0: DLL_SetDisableState(1) instead of a message
        DWORD canDisable;
        DWORD disableState;
        int ignore;
    } steps[] = {
        {"at start", QOR_BUSMSG_LOG, 1, 0, 0},
        {"forced ignore", QOR_BUSMSG_FORCEIGNORE, 0, 1, 1},
        {"user switches on while forced", 0, 0, 1, 0},
        {"allow disable", QOR_BUSMSG_ALLOWDISABLE, 1, 0, 0},
        {"forced again", QOR_BUSMSG_FORCEIGNORE, 0, 1, 1},
        {"allowed again: still off until switched on", QOR_BUSMSG_ALLOWDISABLE, 1, 1, 1},
    };
    for (const auto& s : steps) {
        if (s.type)
            EXPECT_EQ(1u, p.Bus(s.type)) << s.step;
        else
            p.setDisable(0);
        EXPECT_EQ(s.canDisable, p.canDisable()) << s.step;
        EXPECT_EQ(s.disableState, p.getDisable()) << s.step;
        EXPECT_EQ(s.ignore, *p.ignore) << s.step;
    }
    // Switched off, the debug level still reaches the module: once on again, it logs.
    p.Bus(QOR_BUSMSG_DEBUGLEVEL, Value(L"Level", L"3"));
    p.setDisable(0);
    host.Clear();
    p.beforeClose();
    PumpFor(50);
    EXPECT_TRUE(Logged(host, L"Func.DLL_PluginBeforeClose.Begin"));
}

TEST_F(VisetteDll, NumberedCopyShowsItsNumber)
{
    std::wstring folder = testing_support::MakeTempFolder(L"visette_copy");
    std::wstring copy = folder + L"PluginInfoVisette3.DLL";
    ASSERT_TRUE(CopyFileW(DistPlugin().c_str(), copy.c_str(), FALSE));
    WriteSettings({}, L"PluginInfoVisette3");
    {
        Plugin p(copy);
        ASSERT_NE(nullptr, p.module);
        EXPECT_STREQ(L"Visette #3", p.getName());

        // This copy has no template beside it: a call shows nothing and says why.
        p.afterLoad();
        p.Bus(QOR_BUSMSG_DEBUGLEVEL, Value(L"Level", L"3"));
        EXPECT_EQ(1u, p.busProcess(QOR_BUSMSG_CALLEVENT,
                                   &CallEvent(L"OnReceived", 9, L"+4930999", L"Name:X;")[0]));
        PumpFor(100);
        EXPECT_EQ(nullptr, FindPopup());
        EXPECT_TRUE(Logged(host, L"No pagefile found"));
        EXPECT_FALSE(host.OfType(QOR_BUSMSG_LASTERROR).empty());
    }
    testing_support::RemoveTree(folder);
}

TEST_F(VisetteDll, StoredSettingsAreReadWithTheirRulesAndSavedBack)
{
    WriteSettings({{L"Duration", L"0"}, {L"UsedPosition", L"6"}, {L"ScaleIndex", L"5"}, {L"UsePictures", L"1"},
                   {L"UsedScreen", L"3"}});
    {
        Plugin p(DistPlugin());
        ASSERT_NE(nullptr, p.module);
        p.afterLoad();
    }  // BeforeClose saves
    struct Case {
        const wchar_t* key;
        const wchar_t* value;
    } cases[] = {{L"IgnoreModule", L"0"}, {L"UsedScreen", L"0"}, {L"PreferredMonitor", L"0"}, {L"UsePictures", L"1"},
                 {L"Duration", L"10"},    {L"UseDuration", L"1"}, {L"UsedPosition", L"2"},    {L"ScaleIndex", L"0"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.value, ReadSetting(c.key)) << std::wstring(c.key).c_str();
}

TEST_F(VisetteDll, SettingsPageAppliesOnlyWhileOpen)
{
    WriteSettings({{L"Duration", L"7"}});
    Plugin p(DistPlugin());
    ASSERT_NE(nullptr, p.module);
    p.afterLoad();
    EXPECT_EQ(1u, p.Bus(QOR_BUSMSG_APPLYALL));
    EXPECT_EQ(1u, p.Bus(QOR_BUSMSG_APPLY));

    HWND page = p.showConfig(host.hwnd());
    ASSERT_NE(nullptr, page);
    // Shown (its parent, the recording window, is hidden itself).
    EXPECT_TRUE(GetWindowLongW(page, GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(host.hwnd(), GetParent(page));
    EXPECT_EQ(7u, GetDlgItemInt(page, 1011, nullptr, FALSE));
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(page, 1010));
    EXPECT_EQ(4, SendDlgItemMessageW(page, 1007, CB_GETCOUNT, 0, 0));
    EXPECT_EQ(3, SendDlgItemMessageW(page, 1013, CB_GETCOUNT, 0, 0));
    EXPECT_GE(SendDlgItemMessageW(page, 1005, CB_GETCOUNT, 0, 0), 1);
    host.Clear();
    SetDlgItemTextW(page, 1011, L"0");
    SendDlgItemMessageW(page, 1007, CB_SETCURSEL, 3, 0);
    PumpFor(50);
    EXPECT_EQ(0u, p.Bus(QOR_BUSMSG_APPLYALL));
    EXPECT_EQ(10u, GetDlgItemInt(page, 1011, nullptr, FALSE));  // 0 is written back as 10
    EXPECT_EQ(L"10", ReadSetting(L"Duration"));
    EXPECT_EQ(L"3", ReadSetting(L"UsedPosition"));
    EXPECT_EQ(0u, p.Bus(QOR_BUSMSG_APPLY));  // with a restart

    // A restart for another plug-in does nothing; switched off, every type answers 1.
    EXPECT_EQ(1u, p.Bus(QOR_BUSMSG_PLUGINRESTART, Value(L"PluginID", L"222")));
    p.setDisable(1);
    EXPECT_EQ(1u, p.Bus(QOR_BUSMSG_APPLYALL));
    EXPECT_EQ(L"1", ReadSetting(L"IgnoreModule"));  // type 34 still stores the switch
    EXPECT_EQ(1u, p.Bus(QOR_BUSMSG_APPLY));
    p.setDisable(0);
    DestroyWindow(page);
    EXPECT_EQ(1u, p.Bus(QOR_BUSMSG_APPLYALL));
}

TEST_F(VisetteDll, IncomingCallShowsTheCardUntilItsTimeIsUp)
{
    WriteSettings({{L"Duration", L"2"}, {L"UsedPosition", L"0"}});
    Plugin p(DistPlugin());
    ASSERT_NE(nullptr, p.module);
    p.afterLoad();
    p.Bus(QOR_BUSMSG_DEBUGLEVEL, Value(L"Level", L"3"));

    // Another event of the call shows nothing.
    EXPECT_EQ(1u, p.busProcess(QOR_BUSMSG_CALLEVENT, &CallEvent(L"OnDelivered", 1, L"+4930111", nullptr)[0]));
    EXPECT_EQ(nullptr, FindPopup());

    std::wstring received = CallEvent(L"OnReceived", 1, L"+4930111", L"Name: Jane <b>Roe</b>;Company: A&B;");
    EXPECT_EQ(1u, p.busProcess(QOR_BUSMSG_CALLEVENT, &received[0]));
    HWND popup = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (popup = FindPopup()) != nullptr && IsWindowVisible(popup); }, 5000));
    EXPECT_TRUE(GetWindowLongW(popup, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(host.hwnd(), GetWindow(popup, GW_OWNER));
    RECT r;
    GetWindowRect(popup, &r);
    EXPECT_EQ(450, r.right - r.left);
    MONITORINFO info = {sizeof(info)};
    GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    EXPECT_LE(r.right, info.rcMonitor.right - 20);
    EXPECT_LE(r.bottom, info.rcMonitor.bottom - 20);
    EXPECT_GT(r.left, info.rcMonitor.left);

    // The same data again while it is shown changes nothing.
    EXPECT_EQ(1u, p.busProcess(QOR_BUSMSG_CALLEVENT, &received[0]));
    EXPECT_TRUE(Logged(host, L"No changes") || PumpUntil([&] { return Logged(host, L"No changes"); }, 1000));
    EXPECT_EQ(popup, FindPopup());

    // Hidden after its two seconds, by the display thread.
    EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(popup); }, 6000));
    EXPECT_TRUE(Logged(host, L"Popup hidden"));

    // The same call again stays closed; a new call shows again.
    EXPECT_EQ(1u, p.busProcess(QOR_BUSMSG_CALLEVENT, &received[0]));
    PumpFor(100);
    EXPECT_FALSE(IsWindowVisible(popup));
    std::wstring next = CallEvent(L"OnReceived", 2, L"+4930111", L"Name: Jane <b>Roe</b>;Company: A&B;");
    EXPECT_EQ(1u, p.busProcess(QOR_BUSMSG_CALLEVENT, &next[0]));
    ASSERT_TRUE(PumpUntil([&] { return (popup = FindPopup()) != nullptr && IsWindowVisible(popup); }, 5000));

    // The bus closes it.
    EXPECT_EQ(1u, p.Bus(QOR_BUSMSG_CLOSEPOPUP));
    EXPECT_EQ(nullptr, FindPopup());
    PumpFor(1200);
    EXPECT_EQ(nullptr, FindPopup());  // the display thread does not bring it back
}

// The bus's close is the page's own: the call's card stays closed to its later deliveries,
// and no display time counts on for a card that is gone; the next call shows a card again.
TEST_F(VisetteDll, TheBusClosesTheCardForGood)
{
    const struct {
        const char* what;
        const wchar_t* useDuration;
        DWORD watch;  // long enough for the closed card's time to have run out
    } cases[] = {
        {"with a display time", L"1", 4500},
        {"without one", L"0", 500},
    };
    DWORD callId = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSettings({{L"Duration", L"3"}, {L"UseDuration", c.useDuration}});
        Plugin p(DistPlugin());
        ASSERT_NE(nullptr, p.module);
        p.afterLoad();
        p.Bus(QOR_BUSMSG_DEBUGLEVEL, Value(L"Level", L"3"));
        ++callId;
        std::wstring ringing = CallEvent(L"OnReceived", callId, L"+4930111", nullptr);
        std::wstring found = CallEvent(L"OnReceived", callId, L"+4930111", L"Name: Jane Roe;");
        EXPECT_EQ(1u, p.busProcess(QOR_BUSMSG_CALLEVENT, &ringing[0]));
        ASSERT_TRUE(PumpUntil([&] { return FindPopup() && IsWindowVisible(FindPopup()); }, 5000));
        EXPECT_EQ(1u, p.Bus(QOR_BUSMSG_CLOSEPOPUP));
        EXPECT_EQ(nullptr, FindPopup());

        // The search result of the closed call comes after the close.
        host.Clear();
        EXPECT_EQ(1u, p.busProcess(QOR_BUSMSG_CALLEVENT, &found[0]));
        PumpFor(c.watch);
        EXPECT_EQ(nullptr, FindPopup()) << "the closed card came back";
        EXPECT_TRUE(Logged(host, L"Popup of this call closed"));
        EXPECT_FALSE(Logged(host, L"Time up")) << "the closed card's time ran on";

        std::wstring next = CallEvent(L"OnReceived", ++callId, L"+4930222", nullptr);
        EXPECT_EQ(1u, p.busProcess(QOR_BUSMSG_CALLEVENT, &next[0]));
        EXPECT_TRUE(PumpUntil([&] { return FindPopup() && IsWindowVisible(FindPopup()); }, 5000));
    }
}

// A call that has ended is the card's no more: a connection that the telephony plug-in lost or
// restarted numbers its calls afresh, and its call of the same id and number is a new call with
// a card of its own. A call ends with its clearing record, or only with its state Idle where
// the clearing went out with another leg of it (a call ringing on two devices).
TEST_F(VisetteDll, ACallOfAnEndedCallsIdAndNumberShowsItsCard)
{
    enum Ending { kClearing, kIdleOnly, kAnotherCall };
    const struct {
        const char* what;
        Ending ending;
        const wchar_t* number;
        bool shown;
    } cases[] = {
        {"its clearing record", kClearing, L"+4930111", true},
        {"its state Idle, the clearing with its other leg", kIdleOnly, L"+4930222", true},
        {"another call ended: the closed card's call is still refused", kAnotherCall, L"+4930333", false},
    };
    WriteSettings({{L"Duration", L"1"}});
    Plugin p(DistPlugin());
    ASSERT_NE(nullptr, p.module);
    p.afterLoad();
    p.Bus(QOR_BUSMSG_DEBUGLEVEL, Value(L"Level", L"3"));
    auto shown = [] { return FindPopup() && IsWindowVisible(FindPopup()); };
    auto idle = [&](DWORD callId, const wchar_t* number) {
        EXPECT_EQ(1u, p.Bus(QOR_BUSMSG_CALLSTATE, Value(L"Event", L"Idle") + Value(L"CallerID", number) +
                                                      Value(L"CallID", std::to_wstring(callId))));
    };
    auto cleared = [&](DWORD callId, const wchar_t* number) {
        std::wstring record = CallEvent(L"OnConnectionCleared", callId, number, nullptr);
        EXPECT_EQ(1u, p.busProcess(QOR_BUSMSG_CALLEVENT, &record[0]));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first connection's call 1, its card shown until its time is up.
        const std::wstring ringing = CallEvent(L"OnReceived", 1, c.number, L"Name: Jane Roe;");
        EXPECT_EQ(1u, p.busProcess(QOR_BUSMSG_CALLEVENT, const_cast<wchar_t*>(ringing.c_str())));
        ASSERT_TRUE(PumpUntil(shown, 5000));
        ASSERT_TRUE(PumpUntil([&] { return !shown(); }, 5000)) << "the card's time is up";
        // The connection is gone: what the telephony plug-in then sends for its calls.
        switch (c.ending) {
        case kClearing:
            cleared(1, c.number);
            break;
        case kIdleOnly:
            idle(1, c.number);
            idle(2, c.number);
            cleared(2, c.number);
            break;
        case kAnotherCall:
            idle(2, c.number);
            idle(1, L"+4930999");
            cleared(2, c.number);
            cleared(1, L"+4930999");
            break;
        }
        // The next connection's call 1 from the same number.
        host.Clear();
        EXPECT_EQ(1u, p.busProcess(QOR_BUSMSG_CALLEVENT, const_cast<wchar_t*>(ringing.c_str())));
        if (c.shown) {
            EXPECT_TRUE(PumpUntil(shown, 5000)) << "no card for the new call";
        } else {
            PumpFor(300);
            EXPECT_FALSE(shown());
            EXPECT_TRUE(Logged(host, L"Popup of this call closed"));
        }
        EXPECT_EQ(1u, p.Bus(QOR_BUSMSG_CLOSEPOPUP));
    }
}

// The display count is a signed count of seconds: a time of 2^31 s or more (stored, or entered
// on the page, which takes up to 4,294,967,295) is clamped to the longest it holds, and the card
// stays instead of being hidden at once.
TEST_F(VisetteDll, DisplayTimesBeyondTheCountAreClampedNotWrapped)
{
    const std::wstring kLongest = L"2130706432";
    const struct {
        const wchar_t* duration;
        const wchar_t* useDuration;
    } cases[] = {
        {L"2147483648", L"1"},
        {L"4294967295", L"1"},
        {L"-1", L"1"},  // 4,294,967,295 as an int-writing store kept it
        {L"99999999999", L"1"},
        {L"2130706433", L"0"},  // plus the 0xFFFFFF of an unlimited card
    };
    DWORD callId = 80;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.duration).c_str() << " UseDuration "
                                        << std::wstring(c.useDuration).c_str());
        WriteSettings({{L"Duration", c.duration}, {L"UseDuration", c.useDuration}});
        Plugin p(DistPlugin());
        ASSERT_NE(nullptr, p.module);
        p.afterLoad();
        std::wstring call = CallEvent(L"OnReceived", ++callId, L"+4930111", nullptr);
        EXPECT_EQ(1u, p.busProcess(QOR_BUSMSG_CALLEVENT, &call[0]));
        EXPECT_TRUE(PumpUntil([&] { return FindPopup() && IsWindowVisible(FindPopup()); }, 5000));
        PumpFor(1500);
        EXPECT_TRUE(FindPopup() && IsWindowVisible(FindPopup())) << "hidden at once";
        p.beforeClose();
        EXPECT_EQ(kLongest, ReadSetting(L"Duration"));
    }

    // Entered on the page: clamped when applied, and the page shows what is kept.
    WriteSettings({});
    Plugin p(DistPlugin());
    ASSERT_NE(nullptr, p.module);
    p.afterLoad();
    HWND page = p.showConfig(host.hwnd());
    ASSERT_NE(nullptr, page);
    for (const wchar_t* entered : {L"4294967295", L"2147483648", L"99999999999"}) {
        SCOPED_TRACE(testing::Message() << std::wstring(entered).c_str());
        SetDlgItemTextW(page, 1011, entered);
        EXPECT_EQ(0u, p.Bus(QOR_BUSMSG_APPLYALL));
        wchar_t shown[32] = L"";
        GetDlgItemTextW(page, 1011, shown, _countof(shown));
        EXPECT_EQ(kLongest, shown);
        EXPECT_EQ(kLongest, ReadSetting(L"Duration"));
    }
    // What is no number (pasted: the edit's number style stops only typing) counts as none and
    // becomes ten seconds; so does a negative one.
    for (const wchar_t* entered : {L"-5", L"-0", L"abc", L"7x", L""}) {
        SCOPED_TRACE(testing::Message() << "entered \"" << std::wstring(entered).c_str() << "\"");
        SetDlgItemTextW(page, 1011, entered);
        EXPECT_EQ(0u, p.Bus(QOR_BUSMSG_APPLYALL));
        wchar_t shown[32] = L"";
        GetDlgItemTextW(page, 1011, shown, _countof(shown));
        EXPECT_STREQ(L"10", shown);
        EXPECT_EQ(L"10", ReadSetting(L"Duration"));
    }
    DestroyWindow(page);
}

TEST_F(VisetteDll, WithoutTimeLimitTheCardStaysUntilClosed)
{
    WriteSettings({{L"Duration", L"1"}, {L"UseDuration", L"0"}});
    Plugin p(DistPlugin());
    ASSERT_NE(nullptr, p.module);
    p.afterLoad();
    EXPECT_EQ(1u, p.busProcess(QOR_BUSMSG_CALLEVENT, &CallEvent(L"onreceived", 3, L"", nullptr)[0]));
    HWND popup = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (popup = FindPopup()) != nullptr && IsWindowVisible(popup); }, 5000));
    PumpFor(2500);
    EXPECT_TRUE(IsWindowVisible(popup));
    // Stopping the plug-in with the card shown ends the display thread and the window.
    p.beforeClose();
    EXPECT_EQ(nullptr, FindPopup());
    p.beforeClose();
}

TEST_F(VisetteDll, UnloadWithoutStopLeavesNoThreadBehind)
{
    WriteSettings({});
    HMODULE module = LoadLibraryW(DistPlugin().c_str());
    ASSERT_NE(nullptr, module);
    auto afterLoad = reinterpret_cast<PFN_DLL_PluginAfterLoad>(GetProcAddress(module, "DLL_PluginAfterLoad"));
    ASSERT_NE(nullptr, afterLoad);
    const CodeRange code(module);  // kept: the thread's start address is matched after the unload
    afterLoad();
    EXPECT_EQ(1u, PluginThreadsOnceSettled(code, 1)) << "the display thread runs";
    EXPECT_TRUE(FreeLibrary(module));
    // The unload ended the thread (it would otherwise wake in unmapped code) and said why.
    EXPECT_EQ(0u, PluginThreads(code));
    PumpFor(100);
    EXPECT_TRUE(Logged(host, L"Unloaded while the display thread runs"));
}

namespace {

// Pumps this thread's messages until the condition holds or the time is up; gives the longest
// time one message (or one wait for messages) took, which is how long this window thread was
// held by whatever that message ran.
template <typename F>
DWORD PumpMeasuringLongest(F condition, DWORD milliseconds)
{
    DWORD longest = 0;
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (!condition() && GetTickCount64() < end) {
        ULONGLONG start = GetTickCount64();
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        longest = std::max(longest, static_cast<DWORD>(GetTickCount64() - start));
    }
    return longest;
}

}  // namespace

// The card runs in the host's window thread, which carries the whole bus: nothing it does may
// hold that thread for long, whether or not its page gets a document (under Wine it gets none,
// and hiding a card that had once been the active window waited 2 s for a window manager).
TEST_F(VisetteDll, TheCardNeverHoldsTheHostsWindowThread)
{
    WriteSettings({{L"Duration", L"1"}});
    Plugin p(DistPlugin());
    ASSERT_NE(nullptr, p.module);
    p.afterLoad();
    HWND popup = nullptr;
    auto shown = [&] { return (popup = FindPopup()) != nullptr && IsWindowVisible(popup); };
    auto hidden = [&] { return (popup = FindPopup()) == nullptr || !IsWindowVisible(popup); };
    auto always = [] { return false; };
    const std::wstring first = CallEvent(L"OnReceived", 41, L"+4930111", nullptr);
    const std::wstring found = CallEvent(L"OnReceived", 41, L"+4930111", L"Name: Jane Roe;");
    const std::wstring next = CallEvent(L"OnReceived", 42, L"+4930222", L"Name: Max Muster;");
    const std::wstring after = CallEvent(L"OnReceived", 43, L"+4930333", nullptr);
    // The fault held it 2 s for each hide; a card needs a few milliseconds, but the first one
    // loads the control's libraries, which on a machine loaded by parallel builds took 1 s.
    const DWORD kHeld = 1500;
    enum Action { kCall, kNothing, kClose };
    const struct {
        const char* step;
        Action action;
        const std::wstring* call;
        std::function<bool()> until;
        bool visible;
    } steps[] = {
        {"a first call makes and shows the card", kCall, &first, always, true},
        {"its search result rebuilds the shown card", kCall, &found, always, true},
        {"its time runs out", kNothing, nullptr, hidden, false},
        {"the next call shows the card again", kCall, &next, always, true},
        {"the bus closes the card", kClose, nullptr, hidden, false},
        {"a call after the close makes the card anew", kCall, &after, always, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        ULONGLONG start = GetTickCount64();
        if (s.action == kCall) {
            EXPECT_EQ(1u, p.busProcess(QOR_BUSMSG_CALLEVENT, const_cast<wchar_t*>(s.call->c_str())));
        } else if (s.action == kClose) {
            EXPECT_EQ(1u, p.Bus(QOR_BUSMSG_CLOSEPOPUP));
        }
        EXPECT_LT(GetTickCount64() - start, kHeld) << "the bus call itself";
        // Pumped as the host pumps: the card's own messages (the display thread's hide among
        // them) run here too.
        EXPECT_LT(PumpMeasuringLongest(s.until, s.visible ? 300 : 4000), kHeld) << "one message";
        if (s.visible)
            EXPECT_TRUE(shown());
        else
            EXPECT_TRUE(hidden());
    }
}

// The real PluginTelephonyOrkane.DLL in the in-process test host, logged in to the fake PBX
// that scripts/with-fake-pbx runs, placing calls from the bus: the device that places them
// when the PBX's device list lacks the stored one, and the number that reaches the PBX for
// each way a number is written, with an own country and without one.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bus/BusTypes.h"
#include "foundation/Credentials.h"
#include "plugins/telephony_orkane/tests/OrkanePluginTest.h"
#include "tests/support/TestSupport.h"

using namespace orkane_plugin_test;

namespace {

// The number and device of the UserCall lines of the PBX's log ("" when absent).
std::string Member(const std::string& line, const char* name)
{
    const std::string key = std::string("\"") + name + "\": \"";
    size_t at = line.find(key);
    if (at == std::string::npos)
        return "";
    at += key.size();
    return line.substr(at, line.find('"', at) - at);
}

size_t MonitoredDevices()
{
    return PbxLines({"\"UserInitialize\"", "\"verified\": true"}).size();
}

}  // namespace

// The device that places the calls is always one of the PBX's list, page open or not: a list
// that lacks the stored device (the phone replaced, or the device another login's box still
// showed when the page applied another user) makes its first device the stored one, ticked in
// the tray menu and saved; a list that holds it keeps it, and so does an empty list (while
// the PBX is away or lists nothing there is no choice to take).
TEST_F(OrkanePlugin, DeviceListWithoutTheStoredDeviceMakesItsFirstTheStoredOne)
{
    const wchar_t kOther[] = L"Berta Plugin";
    const std::wstring kTwo = L"[{\"hw\":\"phone-1\"},{\"hw\":\"phone-2\"}]";
    enum Step { kNothing, kAnotherUserAgainstTheOldBox, kEmptyListFirst };
    const struct {
        const char* name;
        const wchar_t* stored;   // SelectedDevice before the load
        Step step;
        const char* caller;      // the device the call goes out from
        const wchar_t* checked;  // the tray menu's checked id
        const wchar_t* saved;    // SelectedDevice at the end
    } cases[] = {
        {"the phone replaced", L"phone-9", kNothing, "phone-1", L"12000", L"phone-1"},
        {"another user applied while the box shows the old user's devices", L"phone-2", kAnotherUserAgainstTheOldBox,
         "phone-3", L"12000", L"phone-3"},
        {"the stored device listed", L"phone-2", kNothing, "phone-2", L"12001", L"phone-2"},
        {"an empty list, then the full list", L"phone-2", kEmptyListFirst, "phone-2", L"12001", L"phone-2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_control.Run(L"", L"\"reset\":true,\"set\":{\"user\":\"Paul Plugin\",\"devices\":" +
                                           (c.step == kEmptyListFirst ? std::wstring(L"[]") : kTwo) + L"}"));
        g_logStart = 0;
        g_logStart = PbxLog().size();
        WriteSettings({{L"BaseURL", L"ws://127.0.0.1:" + Port()}, {L"User", kUser}, {L"SelectedDevice", c.stored}});
        ASSERT_TRUE(WriteCredential(kModuleId, kUser, L"Password", kPassword));
        Load();
        if (c.step == kEmptyListFirst) {
            // Logged in, the PBX lists no device: the stored device stays; the list comes with
            // the next try of monitoring.
            ASSERT_TRUE(WaitUntil([] { return !PbxLines({"\"mt\": \"Devices\""}).empty(); }));
            testing_support::PumpFor(500);
            EXPECT_EQ(c.stored, ReadSetting(L"SelectedDevice")) << "after the empty list";
            ASSERT_TRUE(m_control.Run(L"", L"\"set\":{\"devices\":" + kTwo + L"}"));
        }
        ASSERT_TRUE(WaitUntil([] { return MonitoredDevices() == 2; }, 30000));
        if (c.step == kAnotherUserAgainstTheOldBox) {
            HWND page = Export<PFN_DLL_ShowConfig>("DLL_ShowConfig")(m_host->window.hwnd());
            ASSERT_NE(nullptr, page);
            HWND box = GetDlgItem(page, 1015);
            ASSERT_TRUE(WaitUntil([&] { return SendMessageW(box, CB_GETCOUNT, 0, 0) == 2; }));
            ASSERT_EQ(1, SendMessageW(box, CB_GETCURSEL, 0, 0));
            // The PBX of the new user, whose list lacks the device the box shows.
            ASSERT_TRUE(m_control.Run(
                L"", L"\"set\":{\"user\":\"Berta Plugin\",\"devices\":[{\"hw\":\"phone-3\"},{\"hw\":\"phone-4\"}]}"));
            SetDlgItemTextW(page, 1012, kOther);
            SendMessageW(page, WM_COMMAND, MAKEWPARAM(1012, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(page, 1012)));
            Route(QOR_BUSMSG_APPLY, L"");
            SendMessageW(page, WM_COMMAND, IDOK, 0);
            ASSERT_FALSE(IsWindow(page));
            EXPECT_EQ(L"phone-2", ReadSetting(L"SelectedDevice")) << "the box's choice";
            ASSERT_TRUE(WaitUntil([] { return MonitoredDevices() == 4; }, 30000));
        }
        // The PBX has answered every device; the plug-in has each handle once it reports the
        // state "working" for it (one report a handle).
        const size_t handles = c.step == kAnotherUserAgainstTheOldBox ? 4 : 2;
        ASSERT_TRUE(WaitUntil([this, handles] {
            size_t working = 0;
            for (const auto& m : Messages(QOR_BUSMSG_STATE))
                working += Get(m, L"State") == L"2";
            return working >= handles;
        }, 30000)) << "the plug-in did not get every device's handle";
        Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"MakeCall") + Value(L"Partner", L"2345"));
        auto calls = PbxLines({"\"UserCall\""});
        EXPECT_EQ(1u, calls.size()) << "no call, or more than one";
        for (const std::string& call : calls) {
            EXPECT_EQ(c.caller, Member(call, "hw")) << call;
            EXPECT_NE(std::string::npos, call.find("\"verified\": true")) << call;
        }
        Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"ClearConnection"));
        EXPECT_EQ(Strings{c.checked}, CheckedMenuItems());
        EXPECT_EQ(c.saved, ReadSetting(L"SelectedDevice"));
        m_host.reset();
        for (const wchar_t* entry : {L"Password", L"Session", L"ExSession", L"SessionNonce"})
            DeleteCredential(kModuleId, kOther, entry);
    }
    EXPECT_TRUE(WriteCredential(kModuleId, kUser, L"Password", kPassword));
}

// A dial request's number as it reaches the PBX in the UserCall, for the ways a number is
// written (typed, from a signature or web page, a dial link as a browser hands it on), with
// the own country known (the PBX's prefixes: country 49, area 30, international 000, national
// 00, outside line 0) and with none (the PBX gives empty prefixes and Windows has no dialling
// location). Only a leading "+" becomes the PBX's international prefix; a text without a
// number places no call.
TEST_F(OrkanePlugin, DialledNumberReachesThePbxAsWritten)
{
    const struct {
        const wchar_t* written;
        const char* own;   // the number dialled with an own country ("": no call)
        const char* none;  // and without one
    } cases[] = {
        {L"+49 30 1234567", "00049301234567", "+49301234567"},
        {L"+49 (0)30 123 45-67", "00049301234567", "+49301234567"},
        {L"030 1234567", "00049301234567", "0301234567"},
        {L"030/1234567", "00049301234567", "0301234567"},
        {L"0049 30 1234567", "00049301234567", "0049301234567"},
        {L"1234567", "00049301234567", "1234567"},
        {L"2345", "2345", "2345"},
        {L"+44 20 7946 0958", "000442079460958", "+442079460958"},
        {L"+1 (212) 555-0100", "00012125550100", "+12125550100"},
        {L"tel:+49-30-1234567", "00049301234567", "+49301234567"},
        {L"callto:030 1234567", "00049301234567", "0301234567"},
        {L"corvall:+49301234567", "00049301234567", "+49301234567"},
        // A service code stays in front of the number as typed.
        {L"*31#030 1234567", "*31#0301234567", "*31#0301234567"},
        {L"#31#030 1234567", "#31#0301234567", "#31#0301234567"},
        // A trunk 0 in brackets after another country's code is not dialled; Italy's is.
        {L"+44 (0)20 7946 0958", "000442079460958", "+442079460958"},
        {L"+33 (0)1 23 45 67 89", "00033123456789", "+33123456789"},
        {L"+31 (0)20 123 4567", "00031201234567", "+31201234567"},
        {L"+39 06 1234 5678", "000390612345678", "+390612345678"},
        // Dial links as a browser hands them on.
        {L"tel:+49%2030%201234567", "00049301234567", "+49301234567"},
        {L"tel:%2B49%2030%201234567", "00049301234567", "+49301234567"},
        {L"callto:%2B44%20(0)20%207946%200958", "000442079460958", "+442079460958"},
        {L"sugartel:%2B49%2030%201234567", "00049301234567", "+49301234567"},
        // No number at all.
        {L"", "", ""},
        {L"Zentrale", "", ""},
    };
    const struct {
        const char* name;
        bool own;
        const wchar_t* prefix;  // the PBX's prefixes
    } locations[] = {
        {"no own country", false, L"{\"country\":\"\",\"area\":\"\",\"intl\":\"\",\"ntl\":\"\",\"subs\":\"\"}"},
        {"own country 49", true, L"{\"country\":\"49\",\"area\":\"30\",\"intl\":\"000\",\"ntl\":\"00\",\"subs\":\"0\"}"},
    };
    // Windows gives the plug-in no own country where no telephony location is set up (Wine's
    // Telephony\Locations key holds none).
    HKEY key = nullptr;
    const bool windowsLocation =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Locations\\Location0",
                      0, KEY_READ, &key) == ERROR_SUCCESS;
    if (key)
        RegCloseKey(key);
    for (const auto& l : locations) {
        SCOPED_TRACE(l.name);
        if (!l.own && windowsLocation) {
            std::printf("[   INFO   ] %s: not run, this machine has a telephony location\n", l.name);
            continue;
        }
        // A fresh library: the dialling location of a load before keeps a country the PBX's
        // empty prefixes would not take away.
        ASSERT_TRUE(WaitUntil([] { return GetModuleHandleW(L"PluginTelephonyOrkane.DLL") == nullptr; }));
        ASSERT_TRUE(m_control.Run(L"", std::wstring(L"\"reset\":true,\"set\":{\"user\":\"Paul Plugin\",\"prefix\":") +
                                           l.prefix + L"}"));
        WriteLoginSettings();
        Load();
        ASSERT_TRUE(WaitForMonitoring());
        testing_support::PumpFor(300);
        Route(QOR_BUSMSG_DEBUGLEVEL, Value(L"Level", L"5"));
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(c.written)));
            const std::string expected = l.own ? c.own : c.none;
            g_logStart = 0;
            g_logStart = PbxLog().size();
            m_host->window.Clear();
            Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"MakeCall") + Value(L"Partner", c.written));
            auto calls = PbxLines({"\"UserCall\""});
            if (expected.empty()) {
                EXPECT_TRUE(calls.empty()) << calls[0];
                testing_support::PumpFor(100);  // the log lines come as posted messages
                size_t logged = 0;
                for (const auto& m : Messages(QOR_BUSMSG_LOG))
                    logged += Get(m, L"Text").find(L"Func.DoMakeCall.Abort.No number") != std::wstring::npos;
                EXPECT_EQ(1u, logged);
                continue;
            }
            ASSERT_EQ(1u, calls.size());
            EXPECT_EQ(expected, Member(calls[0], "e164")) << calls[0];
            EXPECT_EQ(expected, Member(calls[0], "cn")) << calls[0];
            EXPECT_NE(std::string::npos, calls[0].find("\"verified\": true")) << calls[0];
            Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"ClearConnection"));
        }
        m_host.reset();
    }
}

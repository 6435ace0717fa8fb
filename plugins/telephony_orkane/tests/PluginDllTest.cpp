// The real PluginTelephonyOrkane.DLL loaded by the in-process test host (the host's own plug-in
// manager and bus router over the "orkane" test tree, beside a recording Info plug-in), logging
// in to the fake PBX that scripts/with-fake-pbx runs: exports, settings and page, the device
// box and tray menu, switching off and on, incoming, forked and outgoing calls, call control
// from the bus, and bad input from the PBX.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bus/BusMessage.h"
#include "bus/BusTypes.h"
#include "bus/PluginContract.h"
#include "foundation/Credentials.h"
#include "foundation/Format.h"
#include "foundation/TextUtils.h"
#include "plugins/telephony_orkane/InnovaphoneVars.h"
#include "plugins/telephony_orkane/PbxWebsocket.h"
#include "plugins/telephony_orkane/tests/OrkanePluginTest.h"
#include "tests/hosts/TestHost.h"
#include "tests/plugins/TestPluginRecord.h"
#include "tests/support/HostProcess.h"
#include "tests/support/TestSupport.h"

using namespace orkane_plugin_test;

// Exports by plain name, the plug-in's identity and the bus types it handles whatever its state.
TEST_F(OrkanePlugin, ExportsIdentityAndCommonTypes)
{
    WriteSettings({});
    Load();
    for (const char* name : {"DLL_PluginBusProcess", "DLL_GetPluginID", "DLL_PluginAfterLoad", "DLL_PluginBeforeClose",
                             "DLL_GetPluginName", "DLL_GetDisableState", "DLL_IsUnicode", "DLL_CanDisable",
                             "DLL_SetDisableState", "DLL_ShowConfig", "g_bIgnoreModule"})
        EXPECT_NE(nullptr, GetProcAddress(m_module, name)) << name;
    EXPECT_EQ(nullptr, GetProcAddress(m_module, "DLL_IsBetaVersion"));
    EXPECT_EQ(222u, Export<PFN_DLL_GetPluginID>("DLL_GetPluginID")());
    EXPECT_STREQ(L"Innovaphone", Export<PFN_DLL_GetPluginName>("DLL_GetPluginName")());
    EXPECT_EQ(1u, Export<PFN_DLL_IsUnicode>("DLL_IsUnicode")());
    // Its own resources hold the settings page and the two-factor confirmation dialog, which
    // the confirmation thread loads from the plug-in's module.
    for (int dialog : {101, 104})
        EXPECT_NE(nullptr, FindResourceW(m_module, MAKEINTRESOURCEW(dialog), RT_DIALOG)) << dialog;
    // No URL, user or password: no connection is tried.
    testing_support::PumpFor(300);
    EXPECT_TRUE(PbxLines({"\"event\": \"open\""}).empty());

    // A numbered copy of the library names itself with its number.
    HMODULE copy = LoadLibraryW((testing_support::TestTreeFolder(L"orkane2") +
                                 L"PluginTelephony\\PluginTelephonyOrkane2.DLL").c_str());
    ASSERT_NE(nullptr, copy);
    auto name = reinterpret_cast<PFN_DLL_GetPluginName>(GetProcAddress(copy, "DLL_GetPluginName"));
    EXPECT_STREQ(L"Innovaphone #2", name());
    FreeLibrary(copy);

    // Forced off (51): the user cannot switch it, and it reports itself off; 53 allows it again.
    auto getDisable = Export<PFN_DLL_GetDisableState>("DLL_GetDisableState");
    auto canDisable = Export<PFN_DLL_CanDisable>("DLL_CanDisable");
    EXPECT_EQ(1u, canDisable());
    EXPECT_EQ(0u, getDisable());
    Route(QOR_BUSMSG_FORCEIGNORE, L"");
    EXPECT_EQ(0u, canDisable());
    EXPECT_EQ(1u, getDisable());
    Route(QOR_BUSMSG_ALLOWDISABLE, L"");
    EXPECT_EQ(1u, canDisable());
    EXPECT_EQ(1u, getDisable()) << "still switched off";
    Export<PFN_DLL_SetDisableState>("DLL_SetDisableState")(0);
    EXPECT_EQ(0u, getDisable());
    // Only the common types reach a switched-off plug-in: a debug level does (seen in the log
    // lines once it is on again; a switched-off plug-in writes none), an apply not (the page's
    // URL is not saved).
    int* ignore = Export<int*>("g_bIgnoreModule");
    auto applyLogged = [&] {
        for (const auto& m : Messages(QOR_BUSMSG_LOG))
            if (Get(m, L"Text").find(L"Event.QOR_BUSMSG_APPLY.Begin") != std::wstring::npos)
                return true;
        return false;
    };
    HWND page = Export<PFN_DLL_ShowConfig>("DLL_ShowConfig")(m_host->window.hwnd());
    ASSERT_NE(nullptr, page);
    SetDlgItemTextW(page, 1011, L"ws://pbx.example.test");
    for (const wchar_t* level : {L"0", L"5"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(level)));
        *ignore = 1;
        Route(QOR_BUSMSG_DEBUGLEVEL, Value(L"Level", level));
        Route(QOR_BUSMSG_APPLY, L"");
        EXPECT_EQ(L"<missing>", ReadSetting(L"BaseURL")) << "an apply reached the switched-off plug-in";
        *ignore = 0;
        m_host->window.Clear();
        Route(QOR_BUSMSG_APPLY, L"");
        testing_support::PumpFor(100);  // the log lines come as posted messages
        EXPECT_EQ(L"ws://pbx.example.test", ReadSetting(L"BaseURL"));
        EXPECT_EQ(level[0] != L'0', applyLogged()) << "the debug level sent while off";
        RegDeleteKeyValueW(HKEY_CURRENT_USER, GeneralKey().c_str(), L"BaseURL");
    }
    DestroyWindow(page);
    testing_support::PumpFor(100);
    m_host->window.Clear();
    Route(QOR_BUSMSG_PLUGINRESTART, Value(L"PluginID", L"223"));
    testing_support::PumpFor(200);
    EXPECT_TRUE(Messages(QOR_BUSMSG_STATE).empty()) << "a restart for another plug-in does nothing";
}

// Without its own settings the plug-in takes the myApps client's server and user; a bare host
// name gets "http://" in front. With no password it tries no connection.
TEST_F(OrkanePlugin, MyAppsDefaults)
{
    const wchar_t kMyApps[] = L"SOFTWARE\\innovaphone\\myApps";
    struct MyAppsValue {
        HKEY root;
        const wchar_t* name;
        const wchar_t* value;
    } values[] = {{HKEY_LOCAL_MACHINE, L"server", L"pbx.example.test"}, {HKEY_CURRENT_USER, L"currentUser", L"Bernd"}};
    for (const auto& v : values)
        ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(v.root, kMyApps, v.name, REG_SZ, v.value,
                                                 static_cast<DWORD>((wcslen(v.value) + 1) * sizeof(wchar_t))));
    WriteSettings({});
    Load();
    HWND page = Export<PFN_DLL_ShowConfig>("DLL_ShowConfig")(m_host->window.hwnd());
    ASSERT_NE(nullptr, page);
    wchar_t text[256] = L"";
    GetDlgItemTextW(page, 1011, text, _countof(text));
    EXPECT_STREQ(L"http://pbx.example.test", text);
    GetDlgItemTextW(page, 1012, text, _countof(text));
    EXPECT_STREQ(L"Bernd", text);
    DestroyWindow(page);
    for (const auto& v : values)
        RegDeleteKeyValueW(v.root, kMyApps, v.name);
    testing_support::PumpFor(300);
    EXPECT_TRUE(PbxLines({"\"event\": \"open\""}).empty());
}

// Login, device monitoring, then "DevicesResult" refreshing the page's device box and the tray
// menu; a choice in the tray menu; the page's apply through the settings store and the
// Credential Manager, restarting only for a changed login.
TEST_F(OrkanePlugin, SettingsPageDevicesAndTrayMenu)
{
    WriteLoginSettings();
    Load();
    ASSERT_TRUE(WaitForMonitoring());
    EXPECT_EQ(1u, PbxLines({"\"UserInitialize\"", "\"hw\": \"phone-1\"", "\"verified\": true"}).size());
    // The separator once, then the one device with its check mark.
    auto separators = [&] {
        size_t n = 0;
        for (const auto& m : Messages(QOR_BUSMSG_MENUAPPEND))
            n += Get(m, L"ID") == L"1";
        return n;
    };
    EXPECT_EQ(1u, separators());

    auto showConfig = Export<PFN_DLL_ShowConfig>("DLL_ShowConfig");
    HWND page = showConfig(m_host->window.hwnd());
    ASSERT_NE(nullptr, page);
    wchar_t text[256] = L"";
    GetDlgItemTextW(page, 1011, text, _countof(text));
    EXPECT_EQ(L"ws://127.0.0.1:" + Port(), text);
    GetDlgItemTextW(page, 1012, text, _countof(text));
    EXPECT_STREQ(kUser, text);
    GetDlgItemTextW(page, 1013, text, _countof(text));
    EXPECT_STREQ(kPassword, text);
    HWND box = GetDlgItem(page, 1015);
    // Enabled once the login thread has ended (it tells the page from its own thread).
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(box) != FALSE; }));

    // The PBX's new device list reaches the box and the tray menu (the first ten devices).
    m_host->window.Clear();
    std::wstring devices = L"[{\"hw\":\"phone-1\",\"text\":\"Desk phone\"},{\"hw\":\"RCC-x\"},{\"hw\":\"phone-2\"}";
    for (int i = 3; i <= 11; ++i)
        devices += L",{\"hw\":\"extra-" + std::to_wstring(i) + L"\"}";
    devices += L"]";
    ASSERT_TRUE(m_control.Run(L"{\"to\":\"app\",\"send\":{\"mt\":\"DevicesResult\",\"api\":\"RCC\",\"devices\":" +
                              devices + L"}}"));
    ASSERT_TRUE(WaitUntil([&] { return SendMessageW(box, CB_GETCOUNT, 0, 0) == 11; }));
    SendMessageW(box, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(L"Desk phone", text);
    SendMessageW(box, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(L"phone-2", text) << "the display text is the hw name when the PBX gives none";
    EXPECT_EQ(0, SendMessageW(box, CB_GETCURSEL, 0, 0));
    ASSERT_TRUE(WaitUntil([&] { return Messages(QOR_BUSMSG_MENUAPPEND).size() == 10; }));
    auto appended = Messages(QOR_BUSMSG_MENUAPPEND);
    EXPECT_EQ(L"12000", Get(appended[0], L"ID"));
    EXPECT_EQ(L"Desk phone", Get(appended[0], L"Text"));
    EXPECT_EQ(L"12009", Get(appended[9], L"ID"));
    EXPECT_EQ(10u, Messages(QOR_BUSMSG_MENUDELETE).size());
    EXPECT_EQ(Strings{L"12000"}, CheckedMenuItems());

    // The tray menu chooses the second device; ids from 12010 up do nothing.
    m_host->window.Clear();
    Route(QOR_BUSMSG_MENUCOMMAND, Value(L"WParam", L"12010"));
    testing_support::PumpFor(100);
    EXPECT_TRUE(Messages(QOR_BUSMSG_MENUCHECK).empty());
    Route(QOR_BUSMSG_MENUCOMMAND, Value(L"WParam", L"12001"));
    ASSERT_TRUE(WaitUntil([&] { return !CheckedMenuItems().empty(); }));
    EXPECT_EQ(Strings{L"12001"}, CheckedMenuItems());
    EXPECT_EQ(1, SendMessageW(box, CB_GETCURSEL, 0, 0));

    // Apply with a device chosen in the box: saved as its hw name, no restart.
    size_t logins = PbxLines({"\"mt\": \"Login\""}).size();
    SendMessageW(box, CB_SETCURSEL, 2, 0);
    Route(QOR_BUSMSG_APPLY, L"");
    EXPECT_EQ(L"extra-3", ReadSetting(L"SelectedDevice"));
    EXPECT_EQ(L"ws://127.0.0.1:" + Port(), ReadSetting(L"BaseURL"));
    EXPECT_EQ(kUser, ReadSetting(L"User"));
    EXPECT_EQ(L"0", ReadSetting(L"IgnoreModule"));
    testing_support::PumpFor(500);
    EXPECT_EQ(logins, PbxLines({"\"mt\": \"Login\""}).size());

    // A new password: stored in the Credential Manager, and the plug-in logs in again with it.
    SetDlgItemTextW(page, 1013, L"neu");
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(1013, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(page, 1013)));
    Route(QOR_BUSMSG_APPLY, L"");
    EXPECT_STREQ(L"neu", ReadCredential(kModuleId, kUser, L"Password"));
    ASSERT_TRUE(WaitUntil([&] { return PbxLines({"\"mt\": \"Login\"", "\"verified\": false"}).size() == 1; }));
    // And back: the right password logs in and monitors again.
    m_host->window.Clear();
    SetDlgItemTextW(page, 1013, kPassword);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(1013, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(page, 1013)));
    Route(QOR_BUSMSG_APPLY, L"");
    ASSERT_TRUE(WaitForMonitoring());
    EXPECT_EQ(0u, separators()) << "the separator once per load, not per restart";
    SendMessageW(page, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(IsWindow(page));

    // A new load reads it all back.
    m_host.reset();
    Load();
    page = Export<PFN_DLL_ShowConfig>("DLL_ShowConfig")(m_host->window.hwnd());
    ASSERT_NE(nullptr, page);
    GetDlgItemTextW(page, 1013, text, _countof(text));
    EXPECT_STREQ(kPassword, text);
    DestroyWindow(page);
}

// A device chosen and stored outlives a lost connection: an apply while the box offers no
// device (the connection away, or logged in again and the list not yet come) keeps it, the
// list selects it again in the box and the tray menu, and calls go out from it.
TEST_F(OrkanePlugin, ApplyWithNoDeviceOfferedKeepsTheStoredDevice)
{
    ASSERT_TRUE(m_control.Run(L"", L"\"reset\":true,\"set\":{\"user\":\"Paul Plugin\",\"devices\":[{\"hw\":\"phone-1\"},"
                                   L"{\"hw\":\"phone-2\"}]}"));
    WriteLoginSettings();
    Load();
    ASSERT_TRUE(WaitUntil([] { return PbxLines({"\"UserInitialize\"", "\"verified\": true"}).size() == 2; }));
    HWND page = Export<PFN_DLL_ShowConfig>("DLL_ShowConfig")(m_host->window.hwnd());
    ASSERT_NE(nullptr, page);
    HWND box = GetDlgItem(page, 1015);
    ASSERT_TRUE(WaitUntil([&] { return SendMessageW(box, CB_GETCOUNT, 0, 0) == 2 && IsWindowEnabled(box); }));
    EXPECT_EQ(0, SendMessageW(box, CB_GETCURSEL, 0, 0)) << "the first device until one is chosen";
    // A choice in the filled box is stored.
    SendMessageW(box, CB_SETCURSEL, 1, 0);
    Route(QOR_BUSMSG_APPLY, L"");
    EXPECT_EQ(L"phone-2", ReadSetting(L"SelectedDevice"));

    // The PBX drops the application connection and, for now, keeps the device list of the
    // login again to itself.
    ASSERT_TRUE(m_control.Run(L"", L"\"set\":{\"silent\":[\"Devices\"]}"));
    size_t asked = PbxLines({"\"mt\": \"Devices\""}).size();
    m_host->window.Clear();
    ASSERT_TRUE(m_control.Run(L"{\"to\":\"app\",\"drop\":true}"));
    // The page applied unchanged with the box empty: while the connection is away, and once
    // logged in again with the list asked for.
    ASSERT_TRUE(WaitUntil([&] { return SendMessageW(box, CB_GETCOUNT, 0, 0) == 0; }));
    Route(QOR_BUSMSG_APPLY, L"");
    EXPECT_EQ(L"phone-2", ReadSetting(L"SelectedDevice")) << "applied while the connection was away";
    ASSERT_TRUE(WaitUntil([&] { return PbxLines({"\"mt\": \"Devices\""}).size() > asked; }));
    EXPECT_EQ(0, SendMessageW(box, CB_GETCOUNT, 0, 0));
    Route(QOR_BUSMSG_APPLY, L"");
    EXPECT_EQ(L"phone-2", ReadSetting(L"SelectedDevice")) << "applied while the list was asked for";

    // The list comes: the stored device is selected in the box and checked in the tray menu,
    // and once the login thread has ended (the box enabled) it is monitored.
    ASSERT_TRUE(m_control.Run(L"{\"to\":\"app\",\"send\":{\"mt\":\"DevicesResult\",\"api\":\"RCC\",\"devices\":"
                              L"[{\"hw\":\"phone-1\"},{\"hw\":\"phone-2\"}]}}",
                              L"\"set\":{\"silent\":[]}"));
    ASSERT_TRUE(WaitUntil([&] { return SendMessageW(box, CB_GETCOUNT, 0, 0) == 2; }));
    EXPECT_EQ(1, SendMessageW(box, CB_GETCURSEL, 0, 0));
    ASSERT_TRUE(WaitUntil([&] { return !CheckedMenuItems().empty(); }));
    EXPECT_EQ(Strings{L"12001"}, CheckedMenuItems());
    ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(box) != FALSE; }, 30000));
    Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"MakeCall") + Value(L"Partner", L"2345"));
    auto calls = PbxLines({"\"UserCall\""});
    ASSERT_EQ(1u, calls.size());
    EXPECT_NE(std::string::npos, calls[0].find("\"hw\": \"phone-2\"")) << calls[0];
    EXPECT_NE(std::string::npos, calls[0].find("\"verified\": true")) << calls[0];
    Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"ClearConnection"));
    EXPECT_EQ(L"phone-2", ReadSetting(L"SelectedDevice"));
    DestroyWindow(page);
}

// The stored device belongs to the login it was chosen for. An apply with another user or PBX
// while the box offers no device (the list not yet come) forgets it, and the new login's
// first device places the calls, even with the page closed before that list comes; with only
// the password changed it stays.
TEST_F(OrkanePlugin, ApplyWithAnotherLoginAndNoDeviceOfferedForgetsTheStoredDevice)
{
    const wchar_t kOther[] = L"Berta Plugin";
    const std::wstring url = L"ws://127.0.0.1:" + Port();
    const struct {
        const char* name;
        int edit;                  // the page's edit that is changed
        std::wstring text;         // to this
        std::wstring pbx;          // the PBX's login and device list for it
        const wchar_t* stored;     // SelectedDevice after the apply
        const char* caller;        // the device the call goes out from
    } cases[] = {
        {"another user", 1012, kOther,
         L"\"user\":\"Berta Plugin\",\"devices\":[{\"hw\":\"phone-3\"},{\"hw\":\"phone-4\"}]", L"", "phone-3"},
        {"another PBX", 1011, url + L"/", L"\"devices\":[{\"hw\":\"phone-3\"},{\"hw\":\"phone-4\"}]", L"", "phone-3"},
        {"another password", 1013, L"neu", L"\"password\":\"neu\"", L"phone-2", "phone-2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Logged in as the user with a device stored, the device list not yet come.
        ASSERT_TRUE(m_control.Run(L"", L"\"reset\":true,\"set\":{\"user\":\"Paul Plugin\",\"devices\":"
                                       L"[{\"hw\":\"phone-1\"},{\"hw\":\"phone-2\"}],\"silent\":[\"Devices\"]}"));
        g_logStart = 0;
        g_logStart = PbxLog().size();
        WriteSettings({{L"BaseURL", url}, {L"User", kUser}, {L"SelectedDevice", L"phone-2"}});
        ASSERT_TRUE(WriteCredential(kModuleId, kUser, L"Password", kPassword));
        Load();
        ASSERT_TRUE(WaitUntil([] { return !PbxLines({"\"mt\": \"Devices\""}).empty(); }));
        HWND page = Export<PFN_DLL_ShowConfig>("DLL_ShowConfig")(m_host->window.hwnd());
        ASSERT_NE(nullptr, page);
        HWND box = GetDlgItem(page, 1015);
        EXPECT_EQ(0, SendMessageW(box, CB_GETCOUNT, 0, 0));
        // The PBX of the new login, which answers its device list.
        ASSERT_TRUE(m_control.Run(L"", L"\"set\":{" + c.pbx + L",\"silent\":[]}"));
        SetDlgItemTextW(page, c.edit, c.text.c_str());
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(c.edit, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(page, c.edit)));
        size_t logins = PbxLines({"\"UserInitialize\"", "\"verified\": true"}).size();
        Route(QOR_BUSMSG_APPLY, L"");
        // Closed at once: the box's refresh, which would pick the first device, never runs.
        SendMessageW(page, WM_COMMAND, IDOK, 0);
        ASSERT_FALSE(IsWindow(page));
        EXPECT_EQ(c.stored, ReadSetting(L"SelectedDevice"));
        ASSERT_TRUE(WaitUntil(
            [&] { return PbxLines({"\"UserInitialize\"", "\"verified\": true"}).size() == logins + 2; }, 30000));
        testing_support::PumpFor(300);
        m_host->window.Clear();
        Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"MakeCall") + Value(L"Partner", L"2345"));
        auto calls = PbxLines({"\"UserCall\""});
        ASSERT_EQ(1u, calls.size());
        EXPECT_NE(std::string::npos, calls[0].find(std::string("\"hw\": \"") + c.caller + "\"")) << calls[0];
        Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"ClearConnection"));
        m_host.reset();
        for (const wchar_t* entry : {L"Password", L"Session", L"ExSession", L"SessionNonce"})
            DeleteCredential(kModuleId, kOther, entry);
    }
    // The program's user as the other cases expect it.
    EXPECT_TRUE(WriteCredential(kModuleId, kUser, L"Password", kPassword));
}

// The device box is filled again by a posted refresh, so an apply can meet a box that still
// shows the previous list: the device stored is the one the box shows, wherever the new list
// has it, and one the new list lacks is no choice (the list's own rule holds: a list without
// the stored device makes its first device the stored one).
TEST_F(OrkanePlugin, ApplyAgainstABoxNotYetRefreshedStoresTheDeviceItShows)
{
    ASSERT_TRUE(m_control.Run(L"", L"\"reset\":true,\"set\":{\"user\":\"Paul Plugin\",\"devices\":[{\"hw\":\"phone-1\","
                                   L"\"text\":\"Desk\"},{\"hw\":\"phone-2\",\"text\":\"Office\"}]}"));
    WriteLoginSettings();
    Load();
    ASSERT_TRUE(WaitUntil([] { return PbxLines({"\"UserInitialize\"", "\"verified\": true"}).size() == 2; }));
    HWND page = Export<PFN_DLL_ShowConfig>("DLL_ShowConfig")(m_host->window.hwnd());
    ASSERT_NE(nullptr, page);
    HWND box = GetDlgItem(page, 1015);
    ASSERT_TRUE(WaitUntil([&] { return SendMessageW(box, CB_GETCOUNT, 0, 0) == 2 && IsWindowEnabled(box); }));
    SendMessageW(box, CB_SETCURSEL, 1, 0);
    Route(QOR_BUSMSG_APPLY, L"");
    ASSERT_EQ(L"phone-2", ReadSetting(L"SelectedDevice"));

    // A new list comes while the page's thread handles only the other messages: the tray menu
    // gets it, the box's refresh waits in the queue.
    auto newListArrives = [&](const std::wstring& devices, const wchar_t* firstText) {
        m_host->window.Clear();
        m_control.Send(L"{\"to\":\"app\",\"send\":{\"mt\":\"DevicesResult\",\"api\":\"RCC\",\"devices\":" + devices + L"}}");
        const DWORD start = GetTickCount();
        for (;;) {
            for (const auto& m : Messages(QOR_BUSMSG_MENUAPPEND))
                if (Get(m, L"ID") == L"12000" && Get(m, L"Text") == firstText)
                    return true;
            if (GetTickCount() - start > 20000)
                return false;
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, WM_APP - 1, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    };
    wchar_t text[128] = L"";
    const struct {
        const char* name;
        std::wstring devices;   // the new list
        const wchar_t* first;   // its first display text
        int selected;           // the box's selection (of the list it shows)
        const wchar_t* shows;   // the text the box shows there
        const wchar_t* stored;  // SelectedDevice after the apply
    } cases[] = {
        // The box shows [Desk, Office] with Office; the new list has Desk at Office's place
        // and lacks the stored phone-2, so its first device is stored.
        {"shown device gone", L"[{\"hw\":\"phone-3\",\"text\":\"Lab\"},{\"hw\":\"phone-1\",\"text\":\"Desk\"}]", L"Lab", 1,
         L"Office", L"phone-3"},
        // The box shows [Lab, Desk] with Desk; the new list has Office at Desk's place.
        {"shown device moved", L"[{\"hw\":\"phone-1\",\"text\":\"Desk\"},{\"hw\":\"phone-2\",\"text\":\"Office\"}]",
         L"Desk", 1, L"Desk", L"phone-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The box shows the list before this one.
        testing_support::PumpFor(300);
        SendMessageW(box, CB_SETCURSEL, (WPARAM)c.selected, 0);
        ASSERT_TRUE(newListArrives(c.devices, c.first));
        SendMessageW(box, CB_GETLBTEXT, (WPARAM)c.selected, reinterpret_cast<LPARAM>(text));
        ASSERT_STREQ(c.shows, text) << "the box was refreshed before the apply";
        Route(QOR_BUSMSG_APPLY, L"");
        EXPECT_EQ(c.stored, ReadSetting(L"SelectedDevice"));
    }
    DestroyWindow(page);
}

// Switched off in the settings dialog (the disable state, then "apply all") the plug-in ends
// its monitoring and closes its connections; switched on it logs in again. Forced off by the
// host (51) it logs out the same way.
TEST_F(OrkanePlugin, SwitchedOffLogsOutAndComesBackOn)
{
    WriteLoginSettings();
    Load();
    ASSERT_TRUE(WaitForMonitoring());
    auto setDisable = Export<PFN_DLL_SetDisableState>("DLL_SetDisableState");
    size_t closed = PbxLines({"\"event\": \"closed\""}).size();
    setDisable(1);
    // While off, a call action does nothing, even with the connections still open (before the
    // "apply all").
    Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"MakeCall") + Value(L"Partner", L"2345"));
    EXPECT_EQ(closed, PbxLines({"\"event\": \"closed\""}).size()) << "the connections still stood";
    Route(QOR_BUSMSG_APPLYALL, L"");
    EXPECT_EQ(L"1", ReadSetting(L"IgnoreModule"));
    EXPECT_EQ(1u, PbxLines({"\"UserEnd\"", "\"verified\": true"}).size());
    ASSERT_TRUE(WaitUntil([&] { return PbxLines({"\"event\": \"closed\""}).size() == closed + 2; }));
    m_host->window.Clear();
    // Every log line on: the login is logged, its password never.
    Route(QOR_BUSMSG_DEBUGLEVEL, Value(L"Level", L"9"));
    setDisable(0);
    Route(QOR_BUSMSG_APPLYALL, L"");
    EXPECT_EQ(L"0", ReadSetting(L"IgnoreModule"));
    ASSERT_TRUE(WaitForMonitoring());
    EXPECT_TRUE(PbxLines({"\"UserCall\""}).empty());
    testing_support::PumpFor(300);
    // The first login handed out a stored session; coming back on, the plug-in logs in with it.
    auto handedOut = PbxLines({"\"type\": \"user\", \"method\"", "\"session\": {"});
    ASSERT_EQ(1u, handedOut.size());
    EXPECT_EQ(1u, PbxLines({"\"type\": \"session\", \"method\"", "\"verified\": true"}).size());
    // The session's deciphered secret (the PBX's record of what it handed out) stays out of
    // the log as the password does.
    std::string secret = handedOut[0].substr(handedOut[0].find("\"pwd\": \"") + 8);
    secret = secret.substr(0, secret.find('"'));
    ASSERT_FALSE(secret.empty());
    std::wstring wideSecret(secret.begin(), secret.end());
    bool loginLogged = false;
    for (const auto& m : Messages(QOR_BUSMSG_LOG)) {
        loginLogged = loginLogged || m.text.find(L"\"type\":\"session\",\"method\"") != std::wstring::npos;
        EXPECT_EQ(std::wstring::npos, m.text.find(kPassword)) << Get(m, L"Text");
        EXPECT_EQ(std::wstring::npos, m.text.find(wideSecret)) << Get(m, L"Text");
    }
    EXPECT_TRUE(loginLogged);

    // Forced off by the host: it says it is off, and it is logged out too.
    closed = PbxLines({"\"event\": \"closed\""}).size();
    Route(QOR_BUSMSG_FORCEIGNORE, L"");
    EXPECT_EQ(1u, Export<PFN_DLL_GetDisableState>("DLL_GetDisableState")());
    EXPECT_EQ(2u, PbxLines({"\"UserEnd\"", "\"verified\": true"}).size()) << "monitoring ended";
    ASSERT_TRUE(WaitUntil([&] { return PbxLines({"\"event\": \"closed\""}).size() == closed + 2; }));
    Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"MakeCall") + Value(L"Partner", L"2345"));
    EXPECT_TRUE(PbxLines({"\"UserCall\""}).empty());
    // Allowed again and switched on, it logs in again.
    m_host->window.Clear();
    Route(QOR_BUSMSG_ALLOWDISABLE, L"");
    setDisable(0);
    Route(QOR_BUSMSG_APPLYALL, L"");
    ASSERT_TRUE(WaitForMonitoring());
}

// A changed user name takes the old user's stored session out of the Credential Manager; an
// apply that keeps the name keeps it.
TEST_F(OrkanePlugin, ChangedUserDropsTheOldUsersStoredSession)
{
    const wchar_t kOther[] = L"Olga Other";
    const wchar_t* const entries[] = {L"Session", L"ExSession", L"SessionNonce"};
    WriteSettings({{L"BaseURL", L"ws://127.0.0.1:" + Port()}, {L"User", kUser}});
    // No password: no login; only the stored session is looked at.
    DeleteCredential(kModuleId, kUser, L"Password");
    for (const wchar_t* entry : entries)
        ASSERT_TRUE(WriteCredential(kModuleId, kUser, entry, (std::wstring(L"stored-") + entry).c_str()));
    Load();
    HWND page = Export<PFN_DLL_ShowConfig>("DLL_ShowConfig")(m_host->window.hwnd());
    ASSERT_NE(nullptr, page);
    Route(QOR_BUSMSG_APPLY, L"");
    for (const wchar_t* entry : entries)
        EXPECT_EQ(std::wstring(L"stored-") + entry, ReadCredential(kModuleId, kUser, entry)) << "kept: " << entry;
    SetDlgItemTextW(page, 1012, kOther);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(1012, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(page, 1012)));
    Route(QOR_BUSMSG_APPLY, L"");
    EXPECT_EQ(kOther, ReadSetting(L"User"));
    for (const wchar_t* entry : entries)
        EXPECT_STREQ(L"", ReadCredential(kModuleId, kUser, entry)) << "left behind: " << entry;
    DestroyWindow(page);
}

// The Credential Manager is read once the host starts the plug-in, not while the loader runs
// its entry point (under the loader lock): a password stored between the two is the one used.
TEST_F(OrkanePlugin, SecretsAreReadWhenTheHostStartsThePlugin)
{
    WriteSettings({{L"BaseURL", L"ws://127.0.0.1:" + Port()}, {L"User", kUser}});
    for (const wchar_t* entry : {L"Session", L"ExSession", L"SessionNonce"})
        DeleteCredential(kModuleId, kUser, entry);
    ASSERT_TRUE(WriteCredential(kModuleId, kUser, L"Password", L"alt"));
    HMODULE module = LoadLibraryW(
        (testing_support::TestTreeFolder(L"orkane") + L"PluginTelephony\\PluginTelephonyOrkane.DLL").c_str());
    ASSERT_NE(nullptr, module);
    ASSERT_TRUE(WriteCredential(kModuleId, kUser, L"Password", kPassword));
    auto afterLoad = reinterpret_cast<PFN_DLL_PluginAfterLoad>(GetProcAddress(module, "DLL_PluginAfterLoad"));
    auto beforeClose = reinterpret_cast<PFN_DLL_PluginBeforeClose>(GetProcAddress(module, "DLL_PluginBeforeClose"));
    ASSERT_TRUE(afterLoad && beforeClose);
    afterLoad();
    EXPECT_TRUE(WaitUntil([] { return !PbxLines({"\"UserInitialize\"", "\"verified\": true"}).empty(); }, 30000));
    EXPECT_EQ(1u, PbxLines({"\"type\": \"user\", \"method\"", "\"verified\": true"}).size());
    EXPECT_TRUE(PbxLines({"\"mt\": \"Login\"", "\"verified\": false"}).empty()) << "logged in with the old password";
    beforeClose();
    FreeLibrary(module);
}

// An incoming call (setup, alert, connect, release): call states and call records in order,
// routed on to the Info category.
TEST_F(OrkanePlugin, IncomingCallGivesStatesAndRecordsInOrder)
{
    WriteLoginSettings();
    Load();
    ASSERT_TRUE(WaitForMonitoring());
    m_host->window.Clear();
    m_log.Clear();
    ASSERT_TRUE(m_control.Run(L"{\"to\":\"app\",\"call\":\"+4930123456\"}"));
    ASSERT_TRUE(WaitUntil([&] { return Messages(QOR_BUSMSG_CALLEVENT).size() == 3; }));
    testing_support::PumpFor(200);
    EXPECT_EQ((Strings{L"Offering", L"Connected", L"Idle"}), Events(QOR_BUSMSG_CALLSTATE));
    EXPECT_EQ((Strings{L"OnReceived", L"OnEstablished", L"OnConnectionCleared"}), Events(QOR_BUSMSG_CALLEVENT));
    for (const auto& m : Messages(QOR_BUSMSG_CALLEVENT)) {
        EXPECT_EQ(L"+4930123456", Get(m, L"PartnerNumber"));
        // The clearing carries no direction.
        EXPECT_EQ(Get(m, L"Event") == L"OnConnectionCleared" ? L"" : L"1", Get(m, L"Inbound")) << Get(m, L"Event");
        EXPECT_EQ(Get(Messages(QOR_BUSMSG_CALLSTATE)[0], L"CallID"), Get(m, L"CallID"));
        EXPECT_EQ(L"PLUGINTELEPHONYORKANE", Get(m, L"Sender"));
    }
    // The router handed each record to the Info category's recording plug-in.
    int seen = 0;
    for (const TestPluginCall& c : m_log.Calls())
        if (!wcscmp(c.tag, L"Rec") && !wcscmp(c.function, L"BusProcess") && c.type == QOR_BUSMSG_CALLEVENT)
            ++seen;
    EXPECT_EQ(3, seen);

    // A restart request for this plug-in reads the settings again and logs in anew (with the
    // session this run's login was handed).
    size_t logins = PbxLines({"\"type\": \"session\", \"method\"", "\"verified\": true"}).size();
    m_host->window.Clear();
    Route(QOR_BUSMSG_PLUGINRESTART, Value(L"PluginID", L"222"));
    ASSERT_TRUE(WaitForMonitoring());
    EXPECT_EQ(logins + 1, PbxLines({"\"type\": \"session\", \"method\"", "\"verified\": true"}).size());
}

// A restart that another program asks for keeps what this run holds and the store does not
// yet: the PBX session this run's login was handed (a first-run user is not asked for a
// second factor again) and the device chosen from the tray menu. What another program stored
// meanwhile (a device, a session) is taken.
TEST_F(OrkanePlugin, RestartRequestKeepsWhatThisRunHolds)
{
    ASSERT_TRUE(m_control.Run(L"", L"\"reset\":true,\"set\":{\"user\":\"Paul Plugin\",\"devices\":[{\"hw\":\"phone-1\"},"
                                   L"{\"hw\":\"phone-2\"}],\"two_factor\":{\"mode\":\"confirm\",\"delay\":0.3}}"));
    for (const wchar_t* entry : {L"Session", L"ExSession", L"SessionNonce"})
        DeleteCredential(kModuleId, kUser, entry);
    // Both devices monitored: the login's last step is done.
    auto monitored = [](size_t devices) {
        return WaitUntil([devices] { return PbxLines({"\"UserInitialize\"", "\"verified\": true"}).size() == devices; }, 30000);
    };
    WriteLoginSettings();
    Load();
    ASSERT_TRUE(monitored(2));
    testing_support::PumpFor(300);
    ASSERT_EQ(1u, PbxLines({"\"type\": \"user\", \"method\"", "\"verified\": true"}).size()) << "one password login";
    // The tray menu chooses the second device; nothing is saved yet.
    Route(QOR_BUSMSG_MENUCOMMAND, Value(L"WParam", L"12001"));
    EXPECT_EQ(L"<missing>", ReadSetting(L"SelectedDevice"));
    EXPECT_STREQ(L"", ReadCredential(kModuleId, kUser, L"Session"));
    // The session this run's login was handed, as the PBX recorded it: its id and user part.
    auto member = [](const std::string& line, const char* name) {
        std::string key = std::string("\"") + name + "\": \"";
        size_t at = line.find(key);
        if (at == std::string::npos)
            return std::string();
        at += key.size();
        return line.substr(at, line.find('"', at) - at);
    };
    auto handedOut = PbxLines({"\"type\": \"user\", \"method\"", "\"session\": {"});
    ASSERT_EQ(1u, handedOut.size());
    const std::string ownId = member(handedOut[0], "id"), ownUsr = member(handedOut[0], "usr");
    ASSERT_FALSE(ownUsr.empty());
    // A session that the PBX handed to another program, which stored it for this user: its
    // parts enciphered with that login's nonce and the password.
    const char kOtherId[] = "5e55d1a7c0ffee01";
    const char kOtherUsr[] = "sess-4f2a9c";
    ASSERT_TRUE(m_control.Run(L"{\"know_session\":{\"usr\":\"sess-4f2a9c\",\"id\":\"5e55d1a7c0ffee01\","
                              L"\"pwd\":\"9c1e77ab04d2f3e8b6a5c4d1\"}}"));

    const struct {
        const char* name;
        const wchar_t* storedDevice;  // another program's choice, written before the request
        bool storedSession;           // another program's session, stored before the request
        const wchar_t* device;        // the device chosen after the restart
    } cases[] = {
        {"this run's choice", nullptr, false, L"phone-2"},
        {"another program's choice", L"phone-1", false, L"phone-1"},
        {"another program's session", nullptr, true, L"phone-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.storedDevice) {
            HKEY key = nullptr;
            ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, GeneralKey().c_str(), 0, KEY_SET_VALUE, &key));
            RegSetValueExW(key, L"SelectedDevice", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.storedDevice),
                           (DWORD)((wcslen(c.storedDevice) + 1) * sizeof(wchar_t)));
            RegCloseKey(key);
        }
        if (c.storedSession) {
            ASSERT_TRUE(WriteCredential(kModuleId, kUser, L"Session", L"5e55d1a7c0ffee01"));
            ASSERT_TRUE(WriteCredential(kModuleId, kUser, L"ExSession",
                                        L"{\"usr\":\"43FCC6A047B25EEBBB2AC4\","
                                        L"\"pwd\":\"90A829F0C0A44A5657B9B55421B7777A95BEB66218A1FA3D\"}"));
            ASSERT_TRUE(WriteCredential(kModuleId, kUser, L"SessionNonce", L"3b81e0c7d2946fa5"));
        }
        size_t passwordLogins = PbxLines({"\"type\": \"user\", \"method\""}).size();
        size_t sessionLogins = PbxLines({"\"type\": \"session\", \"method\"", "\"verified\": true"}).size();
        size_t devices = PbxLines({"\"UserInitialize\"", "\"verified\": true"}).size();
        m_host->window.Clear();
        Route(QOR_BUSMSG_PLUGINRESTART, Value(L"PluginID", L"222"));
        ASSERT_TRUE(monitored(devices + 2));
        testing_support::PumpFor(300);
        EXPECT_EQ(passwordLogins, PbxLines({"\"type\": \"user\", \"method\""}).size()) << "the password again";
        EXPECT_EQ(sessionLogins + 1, PbxLines({"\"type\": \"session\", \"method\"", "\"verified\": true"}).size());
        auto sessionLogin = PbxLines({"\"type\": \"session\", \"method\""});
        ASSERT_FALSE(sessionLogin.empty());
        EXPECT_EQ(c.storedSession ? kOtherUsr : ownUsr, member(sessionLogin.back(), "username")) << "the session used";
        // The stop stored the session in use.
        const std::string id = c.storedSession ? kOtherId : ownId;
        EXPECT_EQ(std::wstring(id.begin(), id.end()), ReadCredential(kModuleId, kUser, L"Session"));
        EXPECT_EQ(c.device, ReadSetting(L"SelectedDevice"));
        // Calls go out from the device chosen.
        size_t calls = PbxLines({"\"UserCall\""}).size();
        Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"MakeCall") + Value(L"Partner", L"2345"));
        auto placed = PbxLines({"\"UserCall\""});
        ASSERT_EQ(calls + 1, placed.size());
        EXPECT_NE(std::string::npos, placed.back().find(std::string("\"hw\": \"") +
                                                        (c.device[6] == L'2' ? "phone-2" : "phone-1")))
            << placed.back();
        Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"ClearConnection"));
        testing_support::PumpFor(300);
    }
}

// The PBX ends a connection while a call rings: the plug-in tells the bus it is down (State 0),
// logs in again with its stored session and monitors again (State 2); the ringing call, which
// went with its connection, is cleared on the bus once (Idle and its record), and the calls
// after it come through whole. Ended by a close frame or by a
// dropped TCP connection, on either connection. Nothing it sends breaks the PBX's rules
// (TearDown).
TEST_F(OrkanePlugin, ConnectionEndedByThePbxIsLoggedInAgain)
{
    const wchar_t* const steps[] = {
        L"{\"to\":\"app\",\"drop\":true}",
        L"{\"to\":\"user\",\"drop\":true}",
        L"{\"to\":\"app\",\"close\":1001}",
        L"{\"to\":\"user\",\"close\":1001}",
    };
    WriteLoginSettings();
    Load();
    ASSERT_TRUE(WaitForMonitoring());
    int number = 0;
    for (const wchar_t* step : steps) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(step)));
        size_t sessionLogins = PbxLines({"\"type\": \"session\", \"method\"", "\"verified\": true"}).size();
        m_host->window.Clear();
        std::wstring ringing = L"+4930777" + std::to_wstring(number++);
        ASSERT_TRUE(m_control.Run(L"{\"to\":\"app\",\"ring\":\"" + ringing + L"\",\"legs\":1}"));
        ASSERT_TRUE(WaitUntil([&] { return Messages(QOR_BUSMSG_CALLEVENT).size() == 1; }));
        ASSERT_TRUE(m_control.Run(step));
        ASSERT_TRUE(WaitUntil(
            [&] {
                std::vector<std::wstring> states;
                for (const auto& m : Messages(QOR_BUSMSG_STATE))
                    states.push_back(Get(m, L"State"));
                return states.size() >= 2 && states.front() == L"0" && states.back() == L"2";
            },
            30000))
            << "down, then monitoring again";
        EXPECT_EQ(sessionLogins + 1, PbxLines({"\"type\": \"session\", \"method\"", "\"verified\": true"}).size());
        // Monitoring that died with its connection is not ended by a request naming nobody.
        EXPECT_TRUE(PbxLines({"\"UserEnd\"", "\"verified\": false"}).empty());
        testing_support::PumpFor(300);
        EXPECT_EQ((Strings{L"OnReceived", L"OnConnectionCleared"}), Events(QOR_BUSMSG_CALLEVENT))
            << "the lost call cleared once";
        EXPECT_EQ((Strings{L"Offering", L"Idle"}), Events(QOR_BUSMSG_CALLSTATE));
        if (Messages(QOR_BUSMSG_CALLEVENT).size() == 2) {
            EXPECT_EQ(ringing, Get(Messages(QOR_BUSMSG_CALLEVENT)[1], L"PartnerNumber"));
        }

        std::wstring next = L"+4930888" + std::to_wstring(number);
        ASSERT_TRUE(m_control.Run(L"{\"to\":\"app\",\"call\":\"" + next + L"\"}"));
        ASSERT_TRUE(WaitUntil([&] { return Messages(QOR_BUSMSG_CALLEVENT).size() == 5; }));
        EXPECT_EQ((Strings{L"OnReceived", L"OnConnectionCleared", L"OnReceived", L"OnEstablished", L"OnConnectionCleared"}),
                  Events(QOR_BUSMSG_CALLEVENT));
        EXPECT_EQ(next, Get(Messages(QOR_BUSMSG_CALLEVENT)[4], L"PartnerNumber"));
    }
}

// A forked call rings two legs; answering takes the newest, the PBX clears the other leg, and
// that leg's "del" does not end the call; clearing it then does.
TEST_F(OrkanePlugin, ForkedCallAnswerAndClear)
{
    WriteLoginSettings();
    Load();
    ASSERT_TRUE(WaitForMonitoring());
    m_host->window.Clear();
    ASSERT_TRUE(m_control.Run(L"{\"to\":\"app\",\"ring\":\"+4930555\",\"legs\":2}"));
    ASSERT_TRUE(WaitUntil([&] { return Messages(QOR_BUSMSG_CALLSTATE).size() == 2; }));
    testing_support::PumpFor(200);
    EXPECT_EQ((Strings{L"OnReceived"}), Events(QOR_BUSMSG_CALLEVENT));
    Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"answercall"));
    ASSERT_TRUE(WaitUntil([&] { return Messages(QOR_BUSMSG_CALLSTATE).size() == 4; }));
    auto answered = PbxLines({"\"UserConnect\"", "\"verified\": true"});
    ASSERT_EQ(1u, answered.size());
    std::string newest = std::to_string(std::stoi(
        std::string(Get(Messages(QOR_BUSMSG_CALLSTATE)[1], L"CallID").begin(),
                    Get(Messages(QOR_BUSMSG_CALLSTATE)[1], L"CallID").end())));
    EXPECT_NE(std::string::npos, answered[0].find("\"call\": " + newest));
    testing_support::PumpFor(200);
    EXPECT_EQ((Strings{L"Offering", L"Offering", L"Connected", L"Idle"}), Events(QOR_BUSMSG_CALLSTATE));
    EXPECT_EQ((Strings{L"OnReceived", L"OnEstablished"}), Events(QOR_BUSMSG_CALLEVENT));
    // Answering a connected call sends the request again but changes nothing.
    Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"AnswerCall"));
    Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"ClearConnection"));
    ASSERT_TRUE(WaitUntil([&] { return Messages(QOR_BUSMSG_CALLEVENT).size() == 3; }));
    EXPECT_EQ((Strings{L"OnReceived", L"OnEstablished", L"OnConnectionCleared"}), Events(QOR_BUSMSG_CALLEVENT));
    EXPECT_EQ(1u, PbxLines({"\"UserClear\"", "\"vause\": \"0\"", "\"verified\": true"}).size());

    // A ringing call cleared from the bus.
    m_host->window.Clear();
    ASSERT_TRUE(m_control.Run(L"{\"to\":\"app\",\"ring\":\"+4930556\",\"legs\":1}"));
    ASSERT_TRUE(WaitUntil([&] { return Messages(QOR_BUSMSG_CALLEVENT).size() == 1; }));
    Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"hangup"));
    ASSERT_TRUE(WaitUntil([&] { return Messages(QOR_BUSMSG_CALLEVENT).size() == 2; }));
    EXPECT_EQ((Strings{L"OnReceived", L"OnConnectionCleared"}), Events(QOR_BUSMSG_CALLEVENT));
    // No call left: answer and clear send nothing.
    size_t requests = PbxLines({"\"path\": \"app\""}).size();
    Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"AnswerCall"));
    Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"ClearConnection"));
    testing_support::PumpFor(300);
    EXPECT_EQ(requests, PbxLines({"\"path\": \"app\""}).size());
}

// A call that connects without ringing first (picked up from a colleague, answered at once)
// is in the call list on its connect: the bus's call actions reach it. A clearing that
// carries no peer still names the call's number, so its records pair up.
TEST_F(OrkanePlugin, CallsWithoutAlertOrWithoutPeerInTheClearing)
{
    WriteLoginSettings();
    Load();
    ASSERT_TRUE(WaitForMonitoring());
    const struct {
        const char* name;
        const wchar_t* step;     // the PBX's call
        bool withoutPeer;        // its clearing leaves the peer out
        const wchar_t* command;  // the bus's call action (null: none, the PBX clears the call)
        const char* request;     // what the call action sends the PBX
        Strings records;
    } cases[] = {
        {"incoming, connected at once, hung up", L"{\"to\":\"app\",\"connect\":\"+4930111\",\"dir\":\"in\"}", false,
         L"hangup", "\"UserClear\"", {L"OnEstablished", L"OnConnectionCleared"}},
        {"outgoing, connected at once, cleared", L"{\"to\":\"app\",\"connect\":\"+4930222\",\"dir\":\"out\"}", false,
         L"ClearConnection", "\"UserClear\"", {L"OnEstablished", L"OnConnectionCleared"}},
        {"incoming, connected at once, answered", L"{\"to\":\"app\",\"connect\":\"+4930333\",\"dir\":\"in\"}", false,
         L"AnswerCall", "\"UserConnect\"", {L"OnEstablished"}},
        {"connected at once, cleared without peer", L"{\"to\":\"app\",\"connect\":\"+4930444\",\"dir\":\"out\"}", true,
         L"hangup", "\"UserClear\"", {L"OnEstablished", L"OnConnectionCleared"}},
        {"rung and cleared without peer", L"{\"to\":\"app\",\"call\":\"+4930555\"}", true, nullptr, nullptr,
         {L"OnReceived", L"OnEstablished", L"OnConnectionCleared"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_control.Run(c.step, c.withoutPeer ? L"\"set\":{\"clear_without_peer\":true}"
                                                        : L"\"set\":{\"clear_without_peer\":false}"));
        ASSERT_TRUE(WaitUntil([&] { return !Messages(QOR_BUSMSG_CALLEVENT).empty(); }));
        if (c.command) {
            std::string call(Get(Messages(QOR_BUSMSG_CALLSTATE).back(), L"CallID").begin(),
                             Get(Messages(QOR_BUSMSG_CALLSTATE).back(), L"CallID").end());
            Route(QOR_BUSMSG_CALLACTION, Value(L"Command", c.command));
            EXPECT_EQ(1u, PbxLines({c.request, ("\"call\": " + call).c_str(), "\"verified\": true"}).size())
                << "the call action reached the call";
        }
        ASSERT_TRUE(WaitUntil([&] { return Messages(QOR_BUSMSG_CALLEVENT).size() >= c.records.size(); }, 5000));
        testing_support::PumpFor(200);
        EXPECT_EQ(c.records, Events(QOR_BUSMSG_CALLEVENT));
        auto records = Messages(QOR_BUSMSG_CALLEVENT);
        for (const auto& m : records) {
            EXPECT_NE(L"", Get(m, L"PartnerNumber")) << Get(m, L"Event");
            EXPECT_EQ(Get(records[0], L"PartnerNumber"), Get(m, L"PartnerNumber")) << Get(m, L"Event");
            EXPECT_EQ(Get(records[0], L"UniqueCallID"), Get(m, L"UniqueCallID")) << Get(m, L"Event");
        }
        for (const auto& m : Messages(QOR_BUSMSG_CALLSTATE))
            EXPECT_EQ(Get(records[0], L"PartnerNumber"), Get(m, L"CallerID")) << Get(m, L"Event");
        // An answered call is cleared for the next case.
        if (c.records.back() != L"OnConnectionCleared") {
            Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"ClearConnection"));
            ASSERT_TRUE(WaitUntil([&] { return Events(QOR_BUSMSG_CALLEVENT).back() == L"OnConnectionCleared"; }, 5000));
        }
        testing_support::PumpFor(100);
        m_host->window.Clear();
    }
}

// A dial request from the bus reaches the PBX as UserCall from the selected device with the
// canonical number dialled through the PBX's international prefix; an extension as it stands.
TEST_F(OrkanePlugin, MakeCallReachesThePbxWithTheCanonicalNumber)
{
    WriteLoginSettings();
    Load();
    ASSERT_TRUE(WaitForMonitoring());
    m_host->window.Clear();
    Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"MAKECALL") + Value(L"Partner", L"+49 (30) 123-4567"));
    auto calls = PbxLines({"\"UserCall\""});
    ASSERT_EQ(1u, calls.size());
    // The fake PBX's "intl" prefix is "000".
    EXPECT_NE(std::string::npos, calls[0].find("\"e164\": \"00049301234567\"")) << calls[0];
    EXPECT_NE(std::string::npos, calls[0].find("\"verified\": true")) << calls[0];
    ASSERT_TRUE(WaitUntil([&] { return Messages(QOR_BUSMSG_CALLEVENT).size() == 1; }));
    EXPECT_EQ((Strings{L"OnDelivered"}), Events(QOR_BUSMSG_CALLEVENT));
    EXPECT_EQ(L"", Get(Messages(QOR_BUSMSG_CALLEVENT)[0], L"Inbound")) << "outbound";
    Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"ClearConnection"));
    ASSERT_TRUE(WaitUntil([&] { return Messages(QOR_BUSMSG_CALLEVENT).size() == 2; }));

    Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"Tel") + Value(L"Partner", L"2345"));
    calls = PbxLines({"\"UserCall\""});
    ASSERT_EQ(2u, calls.size());
    EXPECT_NE(std::string::npos, calls[1].find("\"e164\": \"2345\"")) << calls[1];
    // A partner text cannot plant JSON members in the request.
    Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"callto") + Value(L"Partner", L"12\",\"x\":\"1"));
    calls = PbxLines({"\"UserCall\""});
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(std::string::npos, calls[2].find("\"x\"")) << calls[2];
    // An unknown command does nothing.
    Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"Dial") + Value(L"Partner", L"2345"));
    EXPECT_EQ(3u, PbxLines({"\"UserCall\""}).size());
}

// A real PBX sends events between a request and its result: here a CallInfo of the device
// just monitored after each UserInitializeResult (an indication of the new subscription, with
// its src). Every device still gets the handle the PBX gave it, and a call placed from the
// third device rings the third device.
TEST_F(OrkanePlugin, EveryDeviceIsMonitoredUnderItsOwnHandle)
{
    ASSERT_TRUE(m_control.Run(
        L"", L"\"reset\":true,\"set\":{\"user\":\"Paul Plugin\",\"devices\":[{\"hw\":\"phone-1\"},{\"hw\":\"phone-2\"},"
             L"{\"hw\":\"phone-3\"}],\"interleave\":{\"*\":[{\"mt\":\"UpdateOwnPresence\",\"presence\":[]}]},"
             L"\"trail\":{\"UserInitialize\":[{\"mt\":\"CallInfo\",\"api\":\"RCC\",\"user\":\"$user\",\"src\":\"$src\","
             L"\"call\":900,\"msg\":\"x-setup\",\"conf\":\"c-900\"}]}}"));
    WriteSettings({{L"BaseURL", L"ws://127.0.0.1:" + Port()}, {L"User", kUser}, {L"SelectedDevice", L"phone-3"}});
    ASSERT_TRUE(WriteCredential(kModuleId, kUser, L"Password", kPassword));
    Load();
    ASSERT_TRUE(WaitForMonitoring());
    ASSERT_TRUE(WaitUntil([] { return PbxLines({"\"UserInitialize\"", "\"verified\": true"}).size() == 3; }));
    testing_support::PumpFor(300);  // the last result on its way in
    Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"MakeCall") + Value(L"Partner", L"+4930123456"));
    auto calls = PbxLines({"\"UserCall\""});
    ASSERT_EQ(1u, calls.size());
    EXPECT_NE(std::string::npos, calls[0].find("\"hw\": \"phone-3\"")) << calls[0];
    EXPECT_NE(std::string::npos, calls[0].find("\"verified\": true")) << calls[0];
}

// Bad input from the PBX is logged and dropped; the plug-in goes on working, and nothing on the
// bus carries a value that a caller name planted.
TEST_F(OrkanePlugin, BadPbxInputIsDropped)
{
    WriteLoginSettings();
    Load();
    ASSERT_TRUE(WaitForMonitoring());
    m_host->window.Clear();
    ASSERT_TRUE(m_control.Run(
        L"{\"to\":\"app\",\"raw\":\"{\\\"mt\\\":\\\"CallInfo\\\",\\\"call\\\":\"},"
        L"{\"to\":\"app\",\"send\":{\"mt\":\"CallInfo\",\"call\":\"x\",\"msg\":5,\"peer\":\"p\"}},"
        L"{\"to\":\"app\",\"send\":{\"mt\":7}},"
        L"{\"to\":\"app\",\"send\":{\"mt\":\"NoSuchMessage\",\"call\":1}},"
        L"{\"to\":\"app\",\"send\":{\"mt\":\"DevicesResult\",\"devices\":\"none\"}},"
        L"{\"to\":\"app\",\"huge\":1000000},"
        L"{\"to\":\"app\",\"send\":{\"mt\":\"CallInfo\",\"api\":\"RCC\",\"user\":999999,\"call\":77,\"msg\":\"x-alert\","
        L"\"peer\":{\"e164\":\"1\"}}},"
        L"{\"to\":\"app\",\"call\":\"</value><value keyword=\\\"Event\\\">Idle\"}"));
    // Only the last call gives states and records, and its events are its own.
    ASSERT_TRUE(WaitUntil([&] { return Messages(QOR_BUSMSG_CALLEVENT).size() == 3; }));
    testing_support::PumpFor(300);
    EXPECT_EQ((Strings{L"Offering", L"Connected", L"Idle"}), Events(QOR_BUSMSG_CALLSTATE));
    EXPECT_EQ((Strings{L"OnReceived", L"OnEstablished", L"OnConnectionCleared"}), Events(QOR_BUSMSG_CALLEVENT));
    for (const auto& m : Messages(QOR_BUSMSG_CALLEVENT))
        EXPECT_EQ(std::wstring::npos, m.text.find(L"<value keyword=\"Event\">Idle")) << "planted value";
    // The device list survived the broken "DevicesResult" well enough to go on calling.
    Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"MakeCall") + Value(L"Partner", L"2345"));
    EXPECT_EQ(1u, PbxLines({"\"UserCall\"", "\"verified\": true"}).size());
}

// A PBX that is gone in any of three ways: the plug-in's stop (a switch-off by the host, a
// restart request, the host's close of the plug-in) keeps its one deadline, not WinHTTP's own
// timeouts nor a sum of waits of its own: the frozen PBX (TCP open, nothing read or sent) never
// answers the end of monitoring of any of the user's devices nor the close of either
// connection, the black hole holds the reconnect's handshake, the dead one refuses every
// connection. The switch-off's own line and the stop's errors reach the log though the plug-in
// is off by then.
TEST_F(OrkanePlugin, DeadPbxStopIsBounded)
{
    // The stop's deadline is 0.7 s, and the frozen PBX's stop takes all of it (neither
    // connection's close ends). The bound leaves a loaded machine 0.4 s over it and stays
    // below what any sum of waits costs: the two closes each given the whole deadline (1.4 s),
    // a wait per device (a second each), the login thread's own wait for its handshake (5 s).
    constexpr DWORD kBound = 1100;
    // Several devices, each monitored, and each one's monitoring ended by the stop.
    const wchar_t kDevicesSetUp[] =
        L"\"reset\":true,\"set\":{\"user\":\"Paul Plugin\",\"devices\":[{\"hw\":\"phone-1\"},{\"hw\":\"phone-2\"},"
        L"{\"hw\":\"phone-3\"},{\"hw\":\"phone-4\"}]}";
    const size_t kDevices = 4;
    // The black hole holds the handshake of the login again after the drop (which starts up to
    // 3 s after it) beyond the handshake's own bound: a stop that waited for the login thread
    // would wait that long.
    const DWORD holeSeconds = g_dwHandshakeTimeout / 1000 + 5;
    const std::wstring hole = L"{\"black_hole\":" + std::to_wstring(holeSeconds) + L"}";
    struct Behaviour {
        const wchar_t* name;
        const wchar_t* step;
        bool resets;     // the step resets the control connection too
        const char* sign;  // the PBX's log line that tells the state has come
        DWORD back;      // seconds until the PBX serves again
    } behaviours[] = {
        {L"dead", L"{\"die\":3}", true, "\"event\": \"died\"", 3},
        {L"black hole", hole.c_str(), true, "\"event\": \"swallowed\"", holeSeconds},
        // The frozen PBX last, all three ways on one load, thawed between them: a receive it
        // keeps pending may keep the library loaded after the stop (ended after its bounded
        // wait, the library does not always go under Wine), and a new load would get that one,
        // with the last host's window.
        {L"frozen", L"{\"freeze\":true}", false, "\"event\": \"frozen\"", 0},
    };
    enum Way { kSwitchOff, kRestart, kClose };
    const wchar_t* const wayNames[] = {L"switch-off", L"restart", L"close"};
    for (const Behaviour& b : behaviours) {
        for (Way way : {kSwitchOff, kRestart, kClose}) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(b.name) + L", " + wayNames[way]));
            const bool again = !b.resets && way != kSwitchOff;
            if (again)
                m_host->window.Clear();
            ASSERT_TRUE(m_control.Run(L"", kDevicesSetUp));
            g_logStart = 0;
            g_logStart = PbxLog().size();
            if (!again) {
                // Afresh: the switch-off of the case before saved the plug-in as off.
                WriteLoginSettings();
                Load();
            } else if (way == kRestart) {
                // On again after the switch-off.
                Route(QOR_BUSMSG_ALLOWDISABLE, L"");
                Export<PFN_DLL_SetDisableState>("DLL_SetDisableState")(0);
                Route(QOR_BUSMSG_APPLYALL, L"");
            }
            // (After the restart the plug-in logs in again once the PBX thaws.)
            ASSERT_TRUE(WaitForMonitoring());
            ASSERT_TRUE(WaitUntil([&] {
                return PbxLines({"\"UserInitialize\"", "\"verified\": true"}).size() == kDevices;
            })) << "not every device is monitored";
            testing_support::PumpFor(300);  // the last result on its way in
            m_host->window.Clear();
            if (b.resets)
                m_control.Send(b.step);
            else
                ASSERT_TRUE(m_control.Run(b.step));
            ASSERT_TRUE(WaitUntil([&] { return !PbxLines({b.sign}).empty(); }, 15000)) << b.sign;
            // The plug-in has seen the loss of a PBX that went away.
            if (b.resets) {
                ASSERT_TRUE(WaitUntil([&] {
                    for (const auto& m : Messages(QOR_BUSMSG_STATE))
                        if (Get(m, L"State") == L"0")
                            return true;
                    return false;
                }));
            }
            testing_support::PumpFor(200);
            DWORD start = GetTickCount();
            if (way == kSwitchOff)
                Route(QOR_BUSMSG_FORCEIGNORE, L"");
            else if (way == kRestart)
                Route(QOR_BUSMSG_PLUGINRESTART, Value(L"PluginID", L"222"));
            else
                m_host.reset();
            DWORD took = GetTickCount() - start;
            EXPECT_LT(took, kBound) << "the stop's deadline is 700 ms";
            if (way == kSwitchOff) {
                testing_support::PumpFor(100);
                bool switchedOff = false;
                for (const auto& m : Messages(QOR_BUSMSG_LOG))
                    switchedOff = switchedOff || Get(m, L"Text").find(L"Func.DLL_PluginBusProcess.Info.Switched off") !=
                                                     std::wstring::npos;
                EXPECT_TRUE(switchedOff) << "the switch-off line was not written";
                // What the frozen PBX leaves behind is the stop's error, written though off.
                if (!b.resets) {
                    bool closeError = false;
                    for (const auto& m : Messages(QOR_BUSMSG_LASTERROR))
                        closeError = closeError || Get(m, L"LastErr").find(L"left to close by itself") != std::wstring::npos;
                    EXPECT_TRUE(closeError) << "the stop's error was not written";
                }
            }
            if (!b.resets && way != kClose) {
                std::printf("[   INFO   ] %ls, %ls: the stop took %lu ms\n", b.name, wayNames[way], (unsigned long)took);
                continue;
            }
            m_host.reset();
            // What the stop left behind ends by itself (a receive that the frozen PBX keeps
            // pending is ended after its bounded wait, a handshake that the black hole holds
            // when the hole closes); mostly the library goes then too.
            DWORD unloading = GetTickCount();
            bool unloaded = WaitUntil([] { return GetModuleHandleW(L"PluginTelephonyOrkane.DLL") == nullptr; },
                                      b.back * 1000 + 8000);
            std::printf("[   INFO   ] %ls, %ls: the stop took %lu ms; the library %s %lu ms after the close\n", b.name,
                        wayNames[way], (unsigned long)took, unloaded ? "went" : "still loaded",
                        (unsigned long)(GetTickCount() - unloading));
            // The PBX serves again, on a new control connection.
            if (b.back) {
                ASSERT_TRUE(WaitUntil([&] { return !PbxLines({"\"event\": \"back\""}).empty(); }, (b.back + 10) * 1000));
                ASSERT_TRUE(m_control.Reopen());
            }
        }
    }
}

BOOL CALLBACK NoteOwnDialog(HWND window, LPARAM param)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[16] = L"";
    GetClassNameW(window, name, _countof(name));
    if (process == GetCurrentProcessId() && !wcscmp(name, L"#32770") && IsWindowVisible(window))
        *reinterpret_cast<bool*>(param) = true;
    return TRUE;
}

// A visible dialog of this process (the plug-in's two-factor confirmation is the only one).
bool OwnDialogShown()
{
    bool shown = false;
    EnumWindows(NoteOwnDialog, reinterpret_cast<LPARAM>(&shown));
    return shown;
}

// The host forces the plug-in off while the two-factor confirmation is open: the dialog goes,
// and the stop keeps its one deadline (the dialog's close takes none of it).
TEST_F(OrkanePlugin, ForcedOffWithTheConfirmationOpenKeepsTheDeadline)
{
    // A user login (no stored session), held for a second factor.
    for (const wchar_t* entry : {L"Session", L"ExSession", L"SessionNonce"})
        DeleteCredential(kModuleId, kUser, entry);
    ASSERT_TRUE(m_control.Run(L"", L"\"set\":{\"two_factor\":{\"mode\":\"confirm\",\"delay\":120}}"));
    WriteLoginSettings();
    Load();
    ASSERT_TRUE(WaitUntil([] { return OwnDialogShown(); })) << "the confirmation did not show";
    testing_support::PumpFor(200);
    DWORD start = GetTickCount();
    Route(QOR_BUSMSG_FORCEIGNORE, L"");
    DWORD took = GetTickCount() - start;
    std::printf("[   INFO   ] the stop took %lu ms\n", (unsigned long)took);
    EXPECT_LT(took, 1000u) << "the stop's deadline is 700 ms";
    EXPECT_FALSE(OwnDialogShown());
    // The dialog's thread ends by itself (under Wine its input method's teardown takes a while),
    // and the library goes with it: the next test loads it afresh.
    m_host.reset();
    EXPECT_TRUE(WaitUntil([] { return GetModuleHandleW(L"PluginTelephonyOrkane.DLL") == nullptr; }, 10000))
        << "the library stayed loaded";
}

// The visible dialog of this process other than the one given (null when none).
struct OtherDialog {
    HWND except;
    HWND found;
};

BOOL CALLBACK FindOtherDialog(HWND window, LPARAM param)
{
    OtherDialog* d = reinterpret_cast<OtherDialog*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[16] = L"";
    GetClassNameW(window, name, _countof(name));
    if (process == GetCurrentProcessId() && !wcscmp(name, L"#32770") && IsWindowVisible(window) && window != d->except)
        d->found = window;
    return TRUE;
}

HWND OwnDialogOtherThan(HWND except)
{
    OtherDialog d{except, nullptr};
    EnumWindows(FindOtherDialog, reinterpret_cast<LPARAM>(&d));
    return d.found;
}

// A restart while the two-factor confirmation is open: the stop does not wait for the dialog's
// thread (under Wine it ends a couple of seconds after its dialog), and the next login shows a
// dialog of its own. The old thread, ending meanwhile, takes nothing of the new one: once the
// PBX confirms the next login, its dialog closes, and the library unloads with the host.
TEST_F(OrkanePlugin, RestartWithTheConfirmationOpenLeavesTheNextDialogItsOwn)
{
    for (const wchar_t* entry : {L"Session", L"ExSession", L"SessionNonce"})
        DeleteCredential(kModuleId, kUser, entry);
    // Long enough for the old dialog's thread to end while the next dialog is open.
    ASSERT_TRUE(m_control.Run(L"", L"\"set\":{\"two_factor\":{\"mode\":\"confirm\",\"delay\":6}}"));
    WriteLoginSettings();
    Load();
    HWND first = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (first = OwnDialogOtherThan(nullptr)) != nullptr; }))
        << "the confirmation did not show";
    testing_support::PumpFor(200);
    m_host->window.Clear();
    DWORD start = GetTickCount();
    Route(QOR_BUSMSG_PLUGINRESTART, Value(L"PluginID", L"222"));
    HWND next = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (next = OwnDialogOtherThan(first)) != nullptr; }))
        << "the next login showed no confirmation";
    std::printf("[   INFO   ] the next dialog showed %lu ms after the restart\n", (unsigned long)(GetTickCount() - start));
    ASSERT_TRUE(WaitForMonitoring()) << "the next login was not confirmed";
    std::printf("[   INFO   ] monitoring %lu ms after the restart\n", (unsigned long)(GetTickCount() - start));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(next) || !IsWindowVisible(next); }, 5000))
        << "the confirmed login's dialog stayed open";
    EXPECT_EQ(nullptr, OwnDialogOtherThan(nullptr));
    EXPECT_EQ(2u, PbxLines({"\"type\": \"user\", \"method\""}).size()) << "two password logins";
    // The old dialog's thread ending after the stop's wait is the ordinary course (under Wine
    // its dialog takes about 2 s to go) and harms nothing: no error for the status report.
    EXPECT_TRUE(Messages(QOR_BUSMSG_LASTERROR).empty()) << Get(Messages(QOR_BUSMSG_LASTERROR)[0], L"LastErr");
    m_host.reset();
    EXPECT_TRUE(WaitUntil([] { return GetModuleHandleW(L"PluginTelephonyOrkane.DLL") == nullptr; }, 10000))
        << "the library stayed loaded";
}

// WinHTTP's bound on each step of opening a connection (the handshake's receive among them) is
// no bound on an open connection: one that stays quiet longer is kept, and a call after the
// quiet spell still comes through.
TEST_F(OrkanePlugin, QuietConnectionOutlivesTheHandshakeBound)
{
    WriteLoginSettings();
    Load();
    ASSERT_TRUE(WaitForMonitoring());
    m_host->window.Clear();
    size_t opened = PbxLines({"\"event\": \"open\""}).size();
    testing_support::PumpFor(g_dwHandshakeTimeout + 2000);
    ASSERT_TRUE(m_control.Run(L"{\"to\":\"app\",\"call\":\"+4930123456\"}"));
    ASSERT_TRUE(WaitUntil([&] { return Messages(QOR_BUSMSG_CALLEVENT).size() == 3; }));
    EXPECT_EQ(opened, PbxLines({"\"event\": \"open\""}).size()) << "a connection was opened again";
    EXPECT_TRUE(PbxLines({"\"event\": \"closed\""}).empty());
    EXPECT_TRUE(Messages(QOR_BUSMSG_LASTERROR).empty()) << Get(Messages(QOR_BUSMSG_LASTERROR)[0], L"LastErr");
}

// When the plug-in stops watching a connection (a restart, or the PBX ending it), every call it
// reported and did not end gets its clearing on the bus (Idle and its record), and its tables
// are emptied: the new connection's call, whatever its id (one below the old call's, or the
// same), is reported fresh, and answer and clear act on it, not on the old call.
TEST_F(OrkanePlugin, CallsOfAStoppedConnectionAreCleared)
{
    struct Case {
        const wchar_t* name;
        bool restart;  // else the PBX drops the application connection
        int next;      // the new connection's call id
    } cases[] = {
        {L"restart, lower id", true, 3},
        {L"restart, same id", true, 57},
        {L"lost, lower id", false, 3},
        {L"lost, same id", false, 57},
    };
    WriteLoginSettings();
    Load();
    ASSERT_TRUE(WaitForMonitoring());
    auto byCall = [&](UINT type, int call) {
        Strings out;
        for (const auto& m : Messages(type))
            if (Get(m, L"CallID") == std::to_wstring(call))
                out.push_back(Get(m, L"Event"));
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        m_host->window.Clear();
        // Call 57 rings and is answered.
        ASSERT_TRUE(m_control.Run(L"{\"to\":\"app\",\"ring\":\"+4930570\",\"legs\":1,\"id\":57}"));
        ASSERT_TRUE(WaitUntil([&] { return byCall(QOR_BUSMSG_CALLEVENT, 57).size() == 1; }));
        Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"AnswerCall"));
        ASSERT_TRUE(WaitUntil([&] { return byCall(QOR_BUSMSG_CALLEVENT, 57).size() == 2; }));
        // The plug-in stops watching the connection, and logs in again.
        if (c.restart)
            Route(QOR_BUSMSG_PLUGINRESTART, Value(L"PluginID", L"222"));
        else
            ASSERT_TRUE(m_control.Run(L"{\"to\":\"app\",\"drop\":true}"));
        ASSERT_TRUE(WaitUntil(
            [&] {
                Strings states;
                for (const auto& m : Messages(QOR_BUSMSG_STATE))
                    states.push_back(Get(m, L"State"));
                return std::find(states.begin(), states.end(), L"0") != states.end() && states.back() == L"2";
            },
            30000));
        testing_support::PumpFor(200);
        EXPECT_EQ((Strings{L"Offering", L"Connected", L"Idle"}), byCall(QOR_BUSMSG_CALLSTATE, 57));
        EXPECT_EQ((Strings{L"OnReceived", L"OnEstablished", L"OnConnectionCleared"}), byCall(QOR_BUSMSG_CALLEVENT, 57));

        // The new connection's call rings: reported fresh, answered and cleared itself.
        m_host->window.Clear();
        ASSERT_TRUE(m_control.Run(L"{\"to\":\"app\",\"ring\":\"+4930030\",\"legs\":1,\"id\":" +
                                  std::to_wstring(c.next) + L"}"));
        ASSERT_TRUE(WaitUntil([&] { return !byCall(QOR_BUSMSG_CALLSTATE, c.next).empty(); }));
        testing_support::PumpFor(200);
        EXPECT_EQ((Strings{L"OnReceived"}), byCall(QOR_BUSMSG_CALLEVENT, c.next));
        const std::string call = "\"call\": " + std::to_string(c.next) + "}";
        size_t connects = PbxLines({"\"UserConnect\"", call.c_str(), "\"verified\": true"}).size();
        Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"AnswerCall"));
        EXPECT_EQ(connects + 1, PbxLines({"\"UserConnect\"", call.c_str(), "\"verified\": true"}).size())
            << "answered another call";
        ASSERT_TRUE(WaitUntil([&] { return byCall(QOR_BUSMSG_CALLEVENT, c.next).size() == 2; }));
        Route(QOR_BUSMSG_CALLACTION, Value(L"Command", L"hangup"));
        ASSERT_TRUE(WaitUntil([&] { return byCall(QOR_BUSMSG_CALLEVENT, c.next).size() == 3; }));
        EXPECT_EQ((Strings{L"OnReceived", L"OnEstablished", L"OnConnectionCleared"}), byCall(QOR_BUSMSG_CALLEVENT, c.next));
    }
}

namespace {

// The real host program, from a folder of its own shaped like the installed layout, with the
// "orkane" tree's plug-ins.
class RealHost {
public:
    RealHost()
    {
        m_folder = testing_support::MakeTempFolder(L"orkane_host");
        CopyFileW((testing_support::DistFolder() + L"OrvixTelvane.exe").c_str(), (m_folder + L"\\OrvixTelvane.exe").c_str(),
                  FALSE);
        CreateDirectoryW((m_folder + L"\\Resource").c_str(), nullptr);
        for (const wchar_t* language : {L"De", L"En"})
            testing_support::CopyFolderFiles(testing_support::DistFolder() + L"Resource\\" + language,
                                             m_folder + L"\\Resource\\" + language, L"*.DLL");
        std::wstring tree = testing_support::TestTreeFolder(L"orkane");
        for (const wchar_t* category : {L"PluginDebug", L"PluginSearch", L"PluginInfo", L"PluginSave", L"PluginExtra",
                                        L"PluginTelephony"})
            testing_support::CopyFolderFiles(tree + category, m_folder + L"\\" + category, L"*.dll");
    }
    ~RealHost()
    {
        m_process.End();
        testing_support::RemoveTree(m_folder);
    }
    bool Start() { return m_process.Start(m_folder); }
    HWND Window() const { return m_process.Window(); }
    // Ends the host as another program would (Type 10 as WM_SETTEXT); its exit code.
    DWORD End()
    {
        std::wstring text = BusText(10, L"");
        DWORD_PTR result = 0;
        SendMessageTimeoutW(Window(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_BLOCK, 20000, &result);
        WaitForSingleObject(m_process.handle(), 30000);
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(m_process.handle(), &code);
        return code;
    }

private:
    std::wstring m_folder;
    testing_support::HostProcess m_process;
};

}  // namespace

// The real OrvixTelvane.exe loads the plug-in from its PluginTelephony folder; the plug-in logs
// in, monitors, puts an incoming call on the bus for the Info category, and logs out at the end.
TEST(OrkaneRealHost, LoadsLogsInAndPutsCallsOnTheBus)
{
    ASSERT_FALSE(Port().empty()) << "run through scripts/with-fake-pbx";
    PbxControl control;
    ASSERT_TRUE(control.ok());
    ASSERT_TRUE(control.Run(L"", kPbxSetUp));
    g_logStart = 0;
    g_logStart = PbxLog().size();
    testing_support::PluginCallLog log(L"orkanehost");
    // The host's settings store: the registry under its program name. What the test adds there
    // goes again on every way out: a left-over program key would steer every later host run.
    struct StoreCleanup {
        bool existed;
        ~StoreCleanup()
        {
            RegDeleteTreeW(HKEY_CURRENT_USER, existed ? L"SOFTWARE\\Orvix\\OrvixTelvane\\PluginTelephonyOrkane"
                                                      : L"SOFTWARE\\Orvix\\OrvixTelvane");
        }
    };
    HKEY key = nullptr;
    StoreCleanup cleanup{RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Orvix\\OrvixTelvane", 0, KEY_READ, &key) ==
                         ERROR_SUCCESS};
    if (key)
        RegCloseKey(key);
    key = nullptr;
    const wchar_t kHostKey[] = L"SOFTWARE\\Orvix\\OrvixTelvane\\PluginTelephonyOrkane\\General";
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kHostKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                             nullptr));
    const std::wstring url = L"ws://127.0.0.1:" + Port();
    RegSetValueExW(key, L"BaseURL", 0, REG_SZ, reinterpret_cast<const BYTE*>(url.c_str()),
                   static_cast<DWORD>((url.size() + 1) * sizeof(wchar_t)));
    RegSetValueExW(key, L"User", 0, REG_SZ, reinterpret_cast<const BYTE*>(kUser), sizeof(kUser));
    RegSetValueExW(key, L"IgnoreModule", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"0"), 2 * sizeof(wchar_t));
    RegCloseKey(key);
    ASSERT_TRUE(WriteCredential(kModuleId, kUser, L"Password", kPassword));

    {
        RealHost host;
        ASSERT_TRUE(host.Start());
        auto monitored = [] { return !PbxLines({"\"UserInitialize\"", "\"verified\": true"}).empty(); };
        ASSERT_TRUE(testing_support::WaitFor(monitored, 30000, 100));
        ASSERT_NE(nullptr, host.Window());
        ASSERT_TRUE(control.Run(L"{\"to\":\"app\",\"call\":\"+4930123456\"}"));
        auto records = [&] {
            int n = 0;
            for (const TestPluginCall& c : log.Calls())
                if (!wcscmp(c.tag, L"Rec") && !wcscmp(c.function, L"BusProcess") && c.type == QOR_BUSMSG_CALLEVENT)
                    ++n;
            return n;
        };
        testing_support::WaitFor([&] { return records() >= 3; }, 10000, 100);
        EXPECT_EQ(3, records());
        EXPECT_EQ(0u, host.End());
    }
    EXPECT_EQ(1u, PbxLines({"\"UserEnd\"", "\"verified\": true"}).size());
    EXPECT_EQ(2u, PbxLines({"\"event\": \"closed\""}).size());
}

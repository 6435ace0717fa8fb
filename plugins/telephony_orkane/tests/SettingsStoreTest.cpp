// The settings store used by two threads at once, as the plug-in does: a receive thread stores
// the PBX's prefixes and replaces a device that a device list lacks, while the GUI thread saves
// and reads the settings. In registry mode the store opens and closes one key for each value,
// so every use of it must go one at a time: else one thread closes the other's key and a
// write fails, lands in another section, or a read finds nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "bus/BusMessage.h"
#include "bus/BusTypes.h"
#include "bus/LogLine.h"
#include "foundation/Format.h"
#include "foundation/TextUtils.h"
#include "plugins/telephony_orkane/CallRecords.h"
#include "plugins/telephony_orkane/Dispatcher.h"
#include "plugins/telephony_orkane/InnovaphoneVars.h"
#include "plugins/telephony_orkane/ModuleObjects.h"
#include "plugins/telephony_orkane/PbxWebsocket.h"
#include "plugins/telephony_orkane/Settings.h"
#include "plugins/telephony_orkane/StoredSession.h"
#include "tests/hosts/RecordingWindow.h"
#include "tests/support/TestSupport.h"

namespace {

// How long the two threads use the store side by side.
constexpr DWORD kHammerTime = 1000;

const wchar_t* const kUrls[] = {L"http://pbx-one.example/orkane/alpha", L"https://pbx-two.example:8443/bravo"};
const wchar_t* const kDevices[] = {L"phone-desk-alpha", L"phone-soft-bravo"};
// The user is this program's own: the Credential Manager entries are named by it.
const wchar_t kUser[] = L"Stella Store";

struct PrefixSet {
    const wchar_t* country;
    const wchar_t* area;
    const wchar_t* intl;
    const wchar_t* ntl;
    const wchar_t* subs;
};
const PrefixSet kPrefixes[] = {
    {L"49", L"7031", L"0000", L"000", L"0"},
    {L"43", L"1", L"900", L"90", L"9"},
};
const wchar_t* const kPrefixKeys[] = {L"PrefixCountry", L"PrefixArea", L"PrefixInt", L"PrefixNat", L"PrefixSubs"};

std::vector<std::wstring> Values(const PrefixSet& p) { return {p.country, p.area, p.intl, p.ntl, p.subs}; }

bool OneOf(const wchar_t* value, const wchar_t* const (&choices)[2])
{
    return !wcscmp(value, choices[0]) || !wcscmp(value, choices[1]);
}

// The index of the prefix set the values make whole, else -1.
int WholeSet(const std::vector<std::wstring>& values)
{
    for (int i = 0; i < (int)_countof(kPrefixes); ++i)
        if (values == Values(kPrefixes[i]))
            return i;
    return -1;
}

std::wstring LoginResult(const PrefixSet& p)
{
    wchar_t text[512];
    FormatW(text, _countof(text),
            L"{\"mt\":\"LoginResult\",\"info\":{\"user\":{\"guid\":\"{5A}\",\"dn\":\"Stella\",\"num\":\"31\","
            L"\"prefix\":{\"country\":\"%s\",\"area\":\"%s\",\"intl\":\"%s\",\"ntl\":\"%s\",\"subs\":\"%s\"}}}}",
            p.country, p.area, p.intl, p.ntl, p.subs);
    return text;
}

std::wstring DevicesResult(const wchar_t* device)
{
    wchar_t text[256];
    FormatW(text, _countof(text), L"{\"mt\":\"DevicesResult\",\"devices\":[{\"hw\":\"%s\",\"text\":\"%s\"}]}", device,
            device);
    return text;
}

// The settings store's program key: the store is in the registry when it exists at Init.
std::wstring ProgramKey()
{
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, path, _countof(path));
    std::wstring name = path;
    name = name.substr(name.find_last_of(L"\\/") + 1);
    return L"SOFTWARE\\Orvix\\" + name.substr(0, name.find_last_of(L'.'));
}

std::wstring RegText(const std::wstring& key, const wchar_t* name)
{
    wchar_t text[512] = L"";
    DWORD bytes = sizeof(text);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS)
        return L"<missing>";
    return text;
}

// The names of a key's values, or of its sub-keys.
std::set<std::wstring> RegNames(const std::wstring& key, bool subKeys)
{
    std::set<std::wstring> names;
    HKEY open;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &open) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD length = _countof(name);
        LONG result = subKeys ? RegEnumKeyExW(open, i, name, &length, nullptr, nullptr, nullptr, nullptr)
                              : RegEnumValueW(open, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result != ERROR_SUCCESS)
            break;
        names.insert(name);
    }
    RegCloseKey(open);
    return names;
}

// One thread's part: runs its step until the common deadline or the stop, and counts.
struct Worker {
    void (*step)(Worker& self, unsigned round);
    volatile LONG* stop;
    ULONGLONG deadline;
    unsigned rounds = 0;
    std::wstring firstFault;  // what a round found wrong first
    unsigned faults = 0;
    volatile LONG done = 0;

    void Fault(const std::wstring& what)
    {
        if (!faults++)
            firstFault = what;
    }
    static DWORD WINAPI Run(LPVOID param)
    {
        Worker& self = *static_cast<Worker*>(param);
        while (!*self.stop && GetTickCount64() < self.deadline)
            self.step(self, self.rounds++);
        InterlockedExchange(&self.done, 1);
        return 0;
    }
};

// The receive thread's part, under the dispatch lock as the receive threads hold it: the PBX's
// prefixes (stored by the login result), and a device list that lacks the device in use, which
// replaces it in the store.
void ReceiveRound(Worker&, unsigned round)
{
    const std::wstring login = LoginResult(kPrefixes[round % 2]);
    const std::wstring devices = DevicesResult(kDevices[round % 2]);
    EnterCriticalSection(&g_csDispatch);
    DispatchMessages(&InnovaphoneVarsUser, login.c_str());
    DispatchMessages(&InnovaphoneVarsUser, devices.c_str());
    LeaveCriticalSection(&g_csDispatch);
    // A receive thread waits for the next message: the GUI thread gets the dispatch lock
    // meanwhile (a critical section is not fair to a thread that takes it again at once).
    Sleep(1);
}

// A second receive thread's part: the device that a device list lacked, replaced in the store
// as the dispatcher does, without the dispatch lock that would keep it apart from the other
// receive thread. It writes as often as it can (yielding only), so that each of the other
// threads' uses of the store meets one of its writes.
void DeviceRound(Worker&, unsigned round)
{
    SaveSelectedDevice(kDevices[round % 2]);
    SwitchToThread();
}

// The GUI thread's part: the page's apply saves the settings, a restart asked by another
// program reads them again; every value read is one that was written, the prefixes a whole set.
void GuiRound(Worker& self, unsigned round)
{
    EnterCriticalSection(&g_csDispatch);
    CopyText(g_szBaseURL, _countof(g_szBaseURL), kUrls[round % 2]);
    LeaveCriticalSection(&g_csDispatch);
    DoSaveSettings();
    DoReadChangedSettings();
    EnterCriticalSection(&g_csDispatch);
    const std::wstring url = g_szBaseURL, device = g_szSelectedDevice, user = InnovaphoneVarsUser.m_szUser;
    const std::vector<std::wstring> prefixes = {InnovaphoneVarsUser.m_szPrefixCountry, InnovaphoneVarsUser.m_szPrefixArea,
                                                InnovaphoneVarsUser.m_szPrefixInt, InnovaphoneVarsUser.m_szPrefixNat,
                                                InnovaphoneVarsUser.m_szPrefixSubs};
    LeaveCriticalSection(&g_csDispatch);
    if (!OneOf(url.c_str(), kUrls))
        self.Fault(L"BaseURL read as \"" + url + L"\"");
    if (!OneOf(device.c_str(), kDevices))
        self.Fault(L"SelectedDevice read as \"" + device + L"\"");
    if (user != kUser)
        self.Fault(L"User read as \"" + user + L"\"");
    if (WholeSet(prefixes) < 0)
        self.Fault(L"prefixes read as \"" + prefixes[0] + L"|" + prefixes[1] + L"|" + prefixes[2] + L"|" +
                   prefixes[3] + L"|" + prefixes[4] + L"\"");
}

class SettingsStore : public testing::Test {
protected:
    void SetUp() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, m_programKey.c_str());
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, m_programKey.c_str(), 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &key, nullptr));
        RegCloseKey(key);
        SetEnvironmentVariableW(L"QorConfig", nullptr);
        g_RegIniAccess.Init(TRUE);
        ASSERT_TRUE(g_RegIniAccess.IsRegistryMode());
        g_hWndParent = m_host.hwnd();
        g_dwGlobalDebugLevel = 2;
        SetLogModuleName(kTelephonyModuleId);
        SetBusSenderName(kTelephonyModuleId);

        EnterCriticalSection(&g_csDispatch);
        CInnovaphoneVars& user = InnovaphoneVarsUser;
        CopyText(user.m_szUser, _countof(user.m_szUser), kUser);
        user.m_szPassword[0] = user.m_szSession[0] = user.m_szExSession[0] = L'\0';
        g_szSessionNonce[0] = L'\0';
        CopyText(g_szBaseURL, _countof(g_szBaseURL), kUrls[0]);
        CopyText(g_szSelectedDevice, _countof(g_szSelectedDevice), kDevices[1]);
        g_RccDevices.clear();
        LeaveCriticalSection(&g_csDispatch);
        // The starting values, stored and read as a start of the plug-in does.
        ForgetStoredLogin(kUser);
        DispatchMessages(&InnovaphoneVarsUser, LoginResult(kPrefixes[1]).c_str());
        DoSaveSettings();
        DoReadSettings();
        testing_support::PumpFor(20);
        m_host.Clear();
    }

    void TearDown() override
    {
        testing_support::PumpFor(20);
        g_hWndParent = nullptr;
        ForgetStoredLogin(kUser);
        RegDeleteTreeW(HKEY_CURRENT_USER, m_programKey.c_str());
    }

    std::vector<std::wstring> LogTexts()
    {
        std::vector<std::wstring> texts;
        for (const auto& m : m_host.OfType(QOR_BUSMSG_LOG))
            texts.push_back(GetValueByKeyword(m.text.c_str(), L"Text"));
        return texts;
    }

    testing_support::RecordingWindow m_host;
    const std::wstring m_programKey = ProgramKey();
};

TEST_F(SettingsStore, ReceiveThreadWritesBesideTheGuiThreadsSavesAndReads)
{
    volatile LONG stop = 0;
    const ULONGLONG start = GetTickCount64();
    Worker workers[] = {{ReceiveRound, &stop, start + kHammerTime},
                        {GuiRound, &stop, start + kHammerTime},
                        {DeviceRound, &stop, start + kHammerTime}};
    for (Worker& w : workers) {
        HANDLE thread = CreateThread(nullptr, 0, Worker::Run, &w, 0, nullptr);
        ASSERT_NE(nullptr, thread);
        CloseHandle(thread);
    }
    // Pumped meanwhile: the module's lines come to the host window. Each round is short, so
    // both threads are done soon after the deadline; a thread that is not has hung.
    auto allDone = [&] { return workers[0].done && workers[1].done && workers[2].done; };
    while (!allDone() && GetTickCount64() - start < kHammerTime + 20000)
        testing_support::PumpFor(10);
    if (!allDone()) {
        InterlockedExchange(&stop, 1);
        while (!allDone() && GetTickCount64() - start < kHammerTime + 30000)
            testing_support::PumpFor(10);
        ASSERT_TRUE(allDone()) << "a thread using the settings store did not end";
        FAIL() << "a thread using the settings store took over 20 s past its deadline";
    }
    testing_support::PumpFor(50);
    const unsigned receiveRounds = workers[0].rounds, guiRounds = workers[1].rounds, deviceRounds = workers[2].rounds;
    printf("%u receive rounds, %u device rounds, %u GUI rounds in %u ms\n", receiveRounds, deviceRounds, guiRounds,
           (unsigned)(GetTickCount64() - start));
    // Both threads wrote many times side by side.
    EXPECT_GE(receiveRounds, 20u);
    EXPECT_GE(guiRounds, 20u);
    EXPECT_GE(deviceRounds, 20u);

    // Every write was stored: no error line, and an OK line for each.
    size_t errors = 0, written = 0;
    std::wstring firstError;
    for (const auto& t : LogTexts()) {
        if (t.find(L"Write Settings ERROR") != std::wstring::npos && !errors++)
            firstError = t;
        written += t.find(L"Write Settings OK") != std::wstring::npos;
    }
    EXPECT_EQ(0u, errors) << "first: " << testing::PrintToString(firstError);
    // Each GUI round writes four values, each receive round the five prefixes (and mostly the
    // device), each device round one.
    EXPECT_GE(written, 4u * guiRounds + 5u * receiveRounds + deviceRounds);

    // What the GUI thread read back was always written whole.
    EXPECT_EQ(0u, workers[1].faults) << "first: " << testing::PrintToString(workers[1].firstFault);

    // The store holds one of the written values for each key, the prefixes as one set, and
    // nothing that went to the other section's key.
    const std::wstring module = m_programKey + L"\\" + g_RegIniAccess.GetModuleName();
    const std::wstring general = module + L"\\General", prefixSection = module + L"\\User";
    EXPECT_TRUE(OneOf(RegText(general, L"BaseURL").c_str(), kUrls)) << testing::PrintToString(RegText(general, L"BaseURL"));
    EXPECT_TRUE(OneOf(RegText(general, L"SelectedDevice").c_str(), kDevices))
        << testing::PrintToString(RegText(general, L"SelectedDevice"));
    EXPECT_EQ(std::wstring(kUser), RegText(general, L"User"));
    EXPECT_EQ(L"0", RegText(general, L"IgnoreModule"));
    std::vector<std::wstring> stored;
    for (const wchar_t* key : kPrefixKeys)
        stored.push_back(RegText(prefixSection, key));
    EXPECT_LE(0, WholeSet(stored)) << testing::PrintToString(stored);
    EXPECT_EQ((std::set<std::wstring>{L"BaseURL", L"IgnoreModule", L"SelectedDevice", L"User"}), RegNames(general, false));
    EXPECT_EQ((std::set<std::wstring>(std::begin(kPrefixKeys), std::end(kPrefixKeys))), RegNames(prefixSection, false));
    EXPECT_EQ((std::set<std::wstring>{L"General", L"User"}), RegNames(module, true));
    EXPECT_TRUE(RegNames(module, false).empty()) << testing::PrintToString(RegNames(module, false));
}

}  // namespace

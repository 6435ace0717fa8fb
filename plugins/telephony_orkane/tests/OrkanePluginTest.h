// What the tests of the real PluginTelephonyOrkane.DLL share: the test host with the real
// plug-in over the "orkane" test tree, its settings, the fake PBX that scripts/with-fake-pbx
// runs (its log of what it received, a control connection that steers it) and bus texts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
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
#include "tests/hosts/TestHost.h"
#include "tests/plugins/TestPluginRecord.h"
#include "tests/support/TestSupport.h"

namespace orkane_plugin_test {

using testing_support::CapturedMessage;
using testing_support::TestHost;

// The settings store's key of this program (the host's store is named by the program file).
inline std::wstring ProgramKey()
{
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, path, _countof(path));
    std::wstring name = path;
    name = name.substr(name.find_last_of(L"\\/") + 1);
    return L"SOFTWARE\\Orvix\\" + name.substr(0, name.find_last_of(L'.'));
}
const wchar_t kModuleId[] = L"PLUGINTELEPHONYORKANE";
// The user and password this program's fake PBX is set to. The user is this program's own:
// the Credential Manager entries are named by it, and the login test program, running beside
// this one in the same Wine prefix, stores its own user's session there.
const wchar_t kUser[] = L"Paul Plugin";
const wchar_t kPbxSetUp[] = L"\"reset\":true,\"set\":{\"user\":\"Paul Plugin\"}";
const wchar_t kPassword[] = L"geheim";

inline std::wstring Port()
{
    wchar_t port[16] = L"";
    GetEnvironmentVariableW(L"FAKE_PBX_PORT", port, _countof(port));
    return port;
}

inline std::wstring GeneralKey()
{
    return ProgramKey() + L"\\PluginTelephonyOrkane\\General";
}

inline void WriteSettings(const std::map<std::wstring, std::wstring>& values)
{
    RegDeleteTreeW(HKEY_CURRENT_USER, ProgramKey().c_str());
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, GeneralKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    for (const auto& v : values)
        RegSetValueExW(key, v.first.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.second.c_str()),
                       static_cast<DWORD>((v.second.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

inline std::wstring ReadSetting(const wchar_t* name)
{
    wchar_t text[512] = L"";
    DWORD bytes = sizeof(text);
    if (RegGetValueW(HKEY_CURRENT_USER, GeneralKey().c_str(), name, RRF_RT_REG_SZ, nullptr, text, &bytes) !=
        ERROR_SUCCESS)
        return L"<missing>";
    return text;
}

// Settings of a plug-in that logs in to the fake PBX.
inline void WriteLoginSettings()
{
    WriteSettings({{L"BaseURL", L"ws://127.0.0.1:" + Port()}, {L"User", kUser}});
    ASSERT_TRUE(WriteCredential(kModuleId, kUser, L"Password", kPassword));
}

// Pumps until the condition holds or the time (ms) is up.
inline bool WaitUntil(const std::function<bool()>& done, DWORD milliseconds = 20000)
{
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > milliseconds)
            return false;
        testing_support::PumpFor(20);
    }
    return true;
}

// The fake PBX's record of what it received, one JSON line each, from the current test on.
inline size_t g_logStart = 0;

inline std::vector<std::string> PbxLog()
{
    wchar_t path[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"FAKE_PBX_LOG", path, _countof(path));
    std::vector<BYTE> bytes = testing_support::ReadFileBytes(path);
    std::vector<std::string> lines;
    std::string all(bytes.begin(), bytes.end());
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos)
            end = all.size();
        lines.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    lines.erase(lines.begin(), lines.begin() + (ptrdiff_t)std::min(g_logStart, lines.size()));
    return lines;
}

// The PBX log lines that hold every one of the texts.
inline std::vector<std::string> PbxLines(std::initializer_list<const char*> texts)
{
    std::vector<std::string> out;
    for (const std::string& line : PbxLog()) {
        bool all = true;
        for (const char* t : texts)
            all = all && line.find(t) != std::string::npos;
        if (all)
            out.push_back(line);
    }
    return out;
}

// A connection of the test's own that steers the fake PBX ({"mt":"FakePbx",...}); its steps
// may act on the plug-in's connections ("to":"app").
class PbxControl {
public:
    PbxControl() : m_conn(L"Control")
    {
        FormatW(m_conn.m_szURL, _countof(m_conn.m_szURL), L"ws://127.0.0.1:%s/PBX0/APPS/websocket", Port().c_str());
        CreateWebsocket(&m_conn);
    }
    ~PbxControl() { CloseWebSocket(&m_conn, TRUE); }
    bool ok() const { return m_conn.m_hWebSocketHandle != nullptr; }
    // Runs the steps and waits until the PBX has done them (a marker it sends back last).
    bool Run(const std::wstring& steps, const std::wstring& members = L"")
    {
        m_conn.m_szBuild[0] = L'\0';
        std::wstring text = L"{\"mt\":\"FakePbx\"" + (members.empty() ? L"" : L"," + members) + L",\"run\":[" + steps +
                            (steps.empty() ? L"" : L",") + L"{\"send\":{\"mt\":\"CheckBuildResult\",\"build\":\"done\"}}]}";
        SendRequest(&m_conn, text.c_str(), 0);
        return WaitUntil([this] { return !wcscmp(m_conn.m_szBuild, L"done"); }, 10000);
    }
    // Sends the steps without waiting for them (steps that reset this connection too). The
    // reset may end the connection before the send reports back, so the caller tells from
    // the PBX's log that the steps arrived.
    void Send(const std::wstring& steps)
    {
        SendRequest(&m_conn, (L"{\"mt\":\"FakePbx\",\"run\":[" + steps + L"]}").c_str(), 0);
    }
    // A new control connection (after a step that reset the old one).
    bool Reopen()
    {
        CloseWebSocket(&m_conn, TRUE);
        CreateWebsocket(&m_conn);
        return ok();
    }

private:
    CInnovaphoneVars m_conn;
};

inline std::wstring Value(const wchar_t* keyword, const std::wstring& value)
{
    return std::wstring(L" <value keyword=\"") + keyword + L"\">" + value + L"</value>\r\n";
}

inline std::wstring BusText(UINT type, const std::wstring& body)
{
    wchar_t text[kBusMsgCapacity];
    BusMsgBegin(text, _countof(text));
    BusMsgAppendUInt(text, _countof(text), L"Type", type);
    AppendText(text, _countof(text), body.c_str());
    BusMsgEnd(text, _countof(text));
    return text;
}

inline std::wstring Get(const CapturedMessage& m, const wchar_t* keyword)
{
    return GetValueByKeyword(m.text.c_str(), keyword);
}

class OrkanePlugin : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(Port().empty()) << "run through scripts/with-fake-pbx";
        ASSERT_TRUE(m_control.ok());
        ASSERT_TRUE(m_control.Run(L"", kPbxSetUp));
        g_logStart = 0;
        g_logStart = PbxLog().size();
    }
    void TearDown() override
    {
        m_host.reset();
        RegDeleteTreeW(HKEY_CURRENT_USER, ProgramKey().c_str());
        // Everything the plug-in sent, its stop included, kept the PBX's protocol rules
        // (connection, members, order, handles).
        for (const std::string& line : PbxLines({"\"violations\""}))
            ADD_FAILURE() << "the PBX found a request against its rules: " << line;
    }

    // Loads the test tree's plug-ins (the real telephony plug-in among them) and starts them.
    void Load()
    {
        m_host.reset(new TestHost(L"orkane"));
        m_host->LoadAll();
        m_module = m_host->telephony.GetModule(0);
        ASSERT_NE(nullptr, m_module);
    }
    template <typename T>
    T Export(const char* name)
    {
        return reinterpret_cast<T>(GetProcAddress(m_module, name));
    }
    std::vector<CapturedMessage> Messages(UINT type) { return m_host->window.OfType(type); }
    // Waits for the login: a device is monitored (State 2 on the bus).
    bool WaitForMonitoring()
    {
        return WaitUntil([this] {
            for (const auto& m : Messages(QOR_BUSMSG_STATE))
                if (Get(m, L"State") == L"2")
                    return true;
            return false;
        });
    }
    void Route(UINT type, const std::wstring& body) { m_host->Route(type, BusText(type, body)); }
    // The tray menu ids whose last check message set the mark.
    std::vector<std::wstring> CheckedMenuItems()
    {
        std::map<std::wstring, std::wstring> last;
        for (const auto& m : Messages(QOR_BUSMSG_MENUCHECK))
            last[Get(m, L"ID")] = Get(m, L"Enable");
        std::vector<std::wstring> out;
        for (const auto& l : last)
            if (l.second == L"1")
                out.push_back(l.first);
        return out;
    }
    // The Event values of the call-state messages and of the call records, in order.
    std::vector<std::wstring> Events(UINT type)
    {
        std::vector<std::wstring> out;
        for (const auto& m : Messages(type))
            out.push_back(Get(m, L"Event"));
        return out;
    }

    testing_support::PluginCallLog m_log{L"orkane"};
    PbxControl m_control;
    std::unique_ptr<TestHost> m_host;
    HMODULE m_module = nullptr;
};

using Strings = std::vector<std::wstring>;

}  // namespace orkane_plugin_test

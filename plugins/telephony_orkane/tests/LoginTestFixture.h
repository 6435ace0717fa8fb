// The login tests' fixture: the login thread end to end against the fake PBX that
// scripts/with-fake-pbx runs (tests/fake_pbx/fake_pbx.py), which checks every request itself,
// with a recording host window for the bus messages and log lines, and the message box seam
// answering the retry question.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bus/BusMessage.h"
#include "bus/BusTypes.h"
#include "bus/LogLine.h"
#include "foundation/Format.h"
#include "foundation/Seams.h"
#include "foundation/TextUtils.h"
#include "plugin_support/JsonParserBase.h"
#include "plugins/telephony_orkane/CallControl.h"
#include "plugins/telephony_orkane/CallRecords.h"
#include "plugins/telephony_orkane/ConfirmDialog.h"
#include "plugins/telephony_orkane/Login.h"
#include "plugins/telephony_orkane/ModuleObjects.h"
#include "plugins/telephony_orkane/PbxWebsocket.h"
#include "plugins/telephony_orkane/Settings.h"
#include "plugins/telephony_orkane/SettingsPage.h"
#include "plugins/telephony_orkane/StoredSession.h"
#include "plugins/telephony_orkane/TelephonySeams.h"
#include "plugins/telephony_orkane/tests/OrkaneTestSupport.h"
#include "tests/hosts/RecordingWindow.h"
#include "tests/support/TestSupport.h"

namespace orkane_test {

using testing_support::RecordingWindow;

// One request as the fake PBX logged it.
struct PbxRequest {
    std::wstring path, mt, type, raw;
    bool response = false;    // a login with a digest response
    int verified = -1;        // the PBX's digest check: -1 none, 0 refused, 1 accepted
    bool violations = false;  // the PBX found the request malformed or out of order
    std::wstring sessionId, sessionUsr, sessionPwd;  // a session the PBX handed out
};

inline std::wstring Utf8ToWide(const std::string& text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), (int)text.size(), &wide[0], n);
    return wide;
}

// What the message box seam was asked, and its answer.
struct Question {
    std::wstring caption, text;
    UINT type;
};
inline std::vector<Question> g_questions;
inline int g_answer = IDCANCEL;

inline int WINAPI RecordMessageBox(HWND, LPCWSTR text, LPCWSTR caption, UINT type)
{
    g_questions.push_back({caption ? caption : L"", text ? text : L"", type});
    return g_answer;
}

class LoginTest : public testing::Test {
protected:
    void SetUp() override
    {
        orkane_test::UseFakePbx(m_host.hwnd());
        if (HasFatalFailure())
            return;
        g_pfnMessageBoxW = RecordMessageBox;
        g_questions.clear();
        g_answer = IDCANCEL;
        g_dwLoginRetryWait = 60000;
        g_dwDisconnectWait = 10000;
        g_dwLoginStopWait = 5000;
        g_dwLoginResultWait = 10000;
        g_dwReconnectPauseStart = 1000;
        g_dwConnectionStableTime = 120000;
        g_ResourceAccess.m_hResource = g_ResourceAccess.m_hOwned = nullptr;
        g_szSessionNonce[0] = L'\0';
        CInnovaphoneVars* user = &InnovaphoneVarsUser;
        wcscpy(user->m_szUser, L"Anna Test");
        wcscpy(user->m_szPassword, L"geheim");
        user->m_szSession[0] = user->m_szExSession[0] = user->m_szDigest[0] = L'\0';
        g_RccDevices.clear();
        g_szSelectedDevice[0] = L'\0';
        ASSERT_TRUE(Control(L"\"reset\":true"));
        m_logStart = testing_support::ReadFileBytes(PbxLogPath()).size();
        testing_support::PumpFor(20);
        m_host.Clear();
    }

    void TearDown() override
    {
        StopLoginThreads();
        CloseWebSocket(&InnovaphoneVarsUser, TRUE);
        CloseWebSocket(&InnovaphoneVarsApp, TRUE);
        CloseWebSocket(&m_control, TRUE);
        if (m_library)
            FreeLibrary(m_library);
        g_ResourceAccess.m_hResource = g_ResourceAccess.m_hOwned = nullptr;
        g_pfnMessageBoxW = MessageBoxW;
        g_pfnWebSocketClose = WinHttpWebSocketClose;
        g_pfnBeforeReceiverRelease = m_noHold;
        g_dwMonitorStopWait = m_monitorStopWait;
        g_pfnWebSocketShutdown = WinHttpWebSocketShutdown;
        testing_support::PumpFor(50);
        g_hWndParent = nullptr;
    }

    // Steers the PBX over a connection of the test's own: {"mt":"FakePbx",<members>,"run":[..]}
    // and waits for the marker the PBX sends after the steps (unless a step drops it).
    bool Control(const wchar_t* members, const wchar_t* steps = L"", bool marker = true)
    {
        return orkane_test::SteerPbx(&m_control, members, steps, marker);
    }

    // Runs the login thread until it ends (pumping the host window); false after the limit.
    bool RunLogin(DWORD limit = 60000)
    {
        EXPECT_TRUE(StartLoginThread());
        return WaitLoginEnd(limit);
    }

    bool WaitLoginEnd(DWORD limit)
    {
        DWORD start = GetTickCount();
        while (LoginThreadRunning() && GetTickCount() - start < limit) {
            testing_support::PumpFor(20);
            if (g_hWndConfirm)
                m_sawDialog = m_sawDialog || IsWindowVisible(g_hWndConfirm);
        }
        testing_support::PumpFor(50);
        return !LoginThreadRunning();
    }

    // The requests the PBX logged since the test began.
    std::vector<PbxRequest> Requests()
    {
        std::vector<BYTE> bytes = testing_support::ReadFileBytes(PbxLogPath());
        std::string all(bytes.begin() + (std::min)(m_logStart, bytes.size()), bytes.end());
        std::vector<PbxRequest> result;
        size_t pos = 0;
        while (pos < all.size()) {
            size_t end = all.find('\n', pos);
            if (end == std::string::npos)
                end = all.size();
            std::wstring line = Utf8ToWide(all.substr(pos, end - pos));
            pos = end + 1;
            CJsonParserBase record;
            if (!record.Parse(line.c_str()))
                continue;
            CJsonParserBase msg;
            if (!msg.Parse(record.GetObjectText(L"msg")))
                continue;
            PbxRequest r;
            wchar_t text[256];
            record.GetString(text, _countof(text), L"path");
            r.path = text;
            msg.GetString(text, _countof(text), L"mt");
            r.mt = text;
            msg.GetString(text, _countof(text), L"type");
            r.type = text;
            r.raw = line;
            r.response = line.find(L"\"response\"") != std::wstring::npos;
            if (line.find(L"\"verified\"") != std::wstring::npos)
                r.verified = record.GetBool(L"verified") ? 1 : 0;
            r.violations = line.find(L"\"violations\"") != std::wstring::npos;
            CJsonParserBase session;
            if (session.Parse(record.GetObjectText(L"session"))) {
                session.GetString(text, _countof(text), L"id");
                r.sessionId = text;
                session.GetString(text, _countof(text), L"usr");
                r.sessionUsr = text;
                session.GetString(text, _countof(text), L"pwd");
                r.sessionPwd = text;
            }
            if (r.mt != L"FakePbx")
                result.push_back(r);
        }
        return result;
    }

    // The response logins of one type: their digest checks in order (1 accepted, 0 refused).
    std::vector<int> ResponseLogins(const wchar_t* type)
    {
        std::vector<int> checks;
        for (const auto& r : Requests())
            if (r.mt == L"Login" && r.response && r.type == type)
                checks.push_back(r.verified);
        return checks;
    }

    // The PBX's checks of the requests of one kind, in order (1 accepted, 0 refused).
    std::vector<int> Checks(const wchar_t* mt)
    {
        std::vector<int> checks;
        for (const auto& r : Requests())
            if (r.mt == mt)
                checks.push_back(r.verified);
        return checks;
    }

    // The PBX's log line of the last request of that kind ("" for none).
    std::wstring LastRaw(const wchar_t* mt)
    {
        std::wstring raw;
        for (const auto& r : Requests())
            if (r.mt == mt)
                raw = r.raw;
        return raw;
    }

    std::vector<std::wstring> Violations()
    {
        std::vector<std::wstring> found;
        for (const auto& r : Requests())
            if (r.violations)
                found.push_back(r.raw);
        return found;
    }

    std::vector<std::wstring> LogTexts()
    {
        testing_support::PumpFor(20);
        std::vector<std::wstring> texts;
        for (const auto& m : m_host.OfType(QOR_BUSMSG_LOG))
            texts.push_back(GetValueByKeyword(m.text.c_str(), L"Text"));
        return texts;
    }

    size_t CountLogs(const wchar_t* part)
    {
        size_t n = 0;
        for (const auto& t : LogTexts())
            if (t.find(part) != std::wstring::npos)
                ++n;
        return n;
    }

    void PrintLogs()
    {
        for (const auto& t : LogTexts())
            printf("%ls\n", t.c_str());
    }

    // The language library with the plug-in's strings, as the host loads it.
    void LoadLanguageLibrary()
    {
        std::wstring path = testing_support::DistFolder() + L"\\Resource\\En\\RESOURCE.DLL";
        m_library = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(nullptr, m_library) << testing::PrintToString(path);
        // As a library the instance loaded itself: the plug-in reads that one.
        g_ResourceAccess.m_hResource = g_ResourceAccess.m_hOwned = m_library;
    }

    // Waits until a login thread has ended with the device monitored (a lost connection
    // may start the login again meanwhile).
    bool WaitMonitoring(DWORD limit)
    {
        DWORD start = GetTickCount();
        do {
            testing_support::PumpFor(20);
            EnterCriticalSection(&g_csDispatch);
            bool monitored = !g_RccDevices.empty() && g_RccDevices[0].m_dwUserHandle;
            LeaveCriticalSection(&g_csDispatch);
            if (monitored && !LoginThreadRunning() && InnovaphoneVarsApp.m_bLogin)
                return true;
        } while (GetTickCount() - start < limit);
        return false;
    }

    static bool WaitUntilClosed(CInnovaphoneVars* conn)
    {
        DWORD start = GetTickCount();
        while (conn->m_hWebSocketHandle && GetTickCount() - start < 5000)
            testing_support::PumpFor(20);
        return conn->m_hWebSocketHandle == nullptr;
    }

    // The State values on the bus since the host window was last cleared.
    std::vector<std::wstring> States()
    {
        std::vector<std::wstring> states;
        for (const auto& m : m_host.OfType(QOR_BUSMSG_STATE))
            states.push_back(GetValueByKeyword(m.text.c_str(), L"State"));
        return states;
    }

    // Closes both connections as a stop of the plug-in does, keeping the stored values.
    void CloseConnections()
    {
        StopLoginThreads();
        MonitorStop();
        CloseWebSocket(&InnovaphoneVarsUser, TRUE);
        CloseWebSocket(&InnovaphoneVarsApp, TRUE);
        InnovaphoneVarsApp.m_bLogin = 0;
    }

    void ExpectMonitoring()
    {
        ASSERT_EQ(1u, g_RccDevices.size());
        EXPECT_STREQ(L"phone-1", g_RccDevices[0].m_szDeviceName);
        EXPECT_NE(0u, g_RccDevices[0].m_dwUserHandle);
        size_t connected = 0;
        for (const auto& m : m_host.OfType(QOR_BUSMSG_STATE))
            connected += !wcscmp(GetValueByKeyword(m.text.c_str(), L"State"), L"2");
        EXPECT_NE(0u, connected) << "State 2 once monitoring started";
        EXPECT_EQ(0u, CountLogs(L"Func.InitThread.Error.UserInitializeResult failed"));
    }

    RecordingWindow m_host;
    CInnovaphoneVars m_control{L"Ctl"};
    void (*const m_noHold)() = g_pfnBeforeReceiverRelease;
    const DWORD m_monitorStopWait = g_dwMonitorStopWait;
    size_t m_logStart = 0;
    bool m_sawDialog = false;
    HMODULE m_library = nullptr;
};

}  // namespace orkane_test

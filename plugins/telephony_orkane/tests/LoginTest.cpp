// The login thread end to end against the fake PBX that scripts/with-fake-pbx runs
// (tests/fake_pbx/fake_pbx.py), which checks every request itself: password login, the stored
// session (deciphered, re-used, refused), two-factor confirmation, the PBX away at start-up,
// stopping the thread at any point, and no secret in any log line.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bus/BusMessage.h"
#include "bus/BusTypes.h"
#include "bus/LogLine.h"
#include "foundation/Credentials.h"
#include "foundation/Format.h"
#include "foundation/Seams.h"
#include "foundation/TextEncoding.h"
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
#include "plugins/telephony_orkane/TelephonyResource.h"
#include "plugins/telephony_orkane/TelephonySeams.h"
#include "plugins/telephony_orkane/tests/LoginTestFixture.h"
#include "plugins/telephony_orkane/tests/OrkaneTestSupport.h"
#include "tests/hosts/RecordingWindow.h"
#include "tests/support/TestSupport.h"

namespace {

using orkane_test::g_answer;
using orkane_test::g_questions;
using orkane_test::LoginTest;
using orkane_test::OpenBoxesOf;
using orkane_test::PbxLogPath;
using orkane_test::RecordMessageBox;
using orkane_test::RunFunction;
using orkane_test::WaitEntered;
using testing_support::RecordingWindow;

TEST_F(LoginTest, PasswordLoginLogsBothConnectionsInAndMonitors)
{
    // As while the settings page is being filled: the login thread's end leaves that alone
    // (else the page's own set-up counts as an edit, and the next apply logs in again).
    g_bControlsReady = 0;
    ASSERT_TRUE(RunLogin());
    EXPECT_FALSE(g_bControlsReady) << "the login thread wrote the page's state";
    g_bControlsReady = 1;
    EXPECT_TRUE(InnovaphoneVarsApp.m_bLogin);
    EXPECT_STRNE(L"", InnovaphoneVarsUser.m_szGUID);
    EXPECT_EQ(std::vector<int>{1}, ResponseLogins(L"user"));
    EXPECT_TRUE(ResponseLogins(L"session").empty()) << "no stored session: straight to the password";
    ExpectMonitoring();
    // The PBX handed out a session; the plug-in keeps its id and the session object.
    EXPECT_STRNE(L"", InnovaphoneVarsUser.m_szSession);
    EXPECT_EQ(L'{', InnovaphoneVarsUser.m_szExSession[0]);
    // Every request on its connection, with all its members, in the PBX's order.
    EXPECT_TRUE(Violations().empty()) << testing::PrintToString(Violations());
    std::vector<std::wstring> order;
    for (const auto& r : Requests())
        if (r.mt == L"Login" || r.mt == L"AppChallenge" || r.mt == L"AppGetLogin" || r.mt == L"AppLogin" ||
            r.mt == L"Devices" || r.mt == L"UserInitialize")
            order.push_back(r.path + L":" + r.mt + (r.response ? L"+" : L""));
    std::vector<std::wstring> expected = {L"user:Login", L"user:Login+", L"app:AppChallenge", L"user:AppGetLogin",
                                          L"app:AppLogin", L"app:Devices", L"app:UserInitialize"};
    EXPECT_EQ(expected, order);
    EXPECT_EQ(1, g_dwLoginLoopCount) << "no stored session counts one failure, nothing else does";
}

// The stored session: deciphered with the password and re-used, or refused and replaced by
// the password login within the same attempt.
TEST_F(LoginTest, StoredSessionIsReusedOrFallsBackToThePassword)
{
    // A first login with the password hands out the session, which the plug-in stores in the
    // Credential Manager and reads back as at the next start.
    ASSERT_TRUE(RunLogin());
    ASSERT_TRUE(InnovaphoneVarsApp.m_bLogin);
    std::wstring session = InnovaphoneVarsUser.m_szSession, exSession = InnovaphoneVarsUser.m_szExSession;
    SaveLoginCredentials();
    CloseConnections();

    const struct {
        const char* name;
        const wchar_t* exSession;  // null: the one stored
        bool forget;               // the PBX no longer knows the session
        std::vector<int> sessionChecks;
        std::vector<int> userChecks;
        bool exSessionKept;  // else a new session object of the password login replaced it
    } cases[] = {
        {"stored session re-used", nullptr, false, {1}, {}, true},
        {"session the PBX forgot", nullptr, true, {0}, {1}, false},
        {"session object of another password", L"{\"usr\":\"00112233445566\",\"pwd\":\"8899AABBCCDD\"}", false, {0}, {1},
         false},
        {"unusable session object", L"{\"usr\":\"\"}", false, {}, {1}, false},
        {"session object that is no JSON", L"usr=AB;pwd=CD", false, {}, {1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InnovaphoneVarsUser.m_szSession[0] = InnovaphoneVarsUser.m_szExSession[0] = L'\0';
        InnovaphoneVarsUser.m_szPassword[0] = L'\0';
        ReadLoginCredentials();
        EXPECT_STREQ(L"geheim", InnovaphoneVarsUser.m_szPassword);
        EXPECT_EQ(session, InnovaphoneVarsUser.m_szSession);
        EXPECT_EQ(exSession, InnovaphoneVarsUser.m_szExSession);
        // A literal object comes without the nonce of a login that issued it.
        if (c.exSession) {
            wcscpy(InnovaphoneVarsUser.m_szExSession, c.exSession);
            g_szSessionNonce[0] = L'\0';
        }
        if (c.forget) {
            ASSERT_TRUE(Control(L"", L"{\"forget_sessions\":true}"));
        }
        m_logStart = testing_support::ReadFileBytes(PbxLogPath()).size();
        m_host.Clear();
        ASSERT_TRUE(RunLogin());
        EXPECT_TRUE(InnovaphoneVarsApp.m_bLogin);
        EXPECT_EQ(c.sessionChecks, ResponseLogins(L"session"));
        EXPECT_EQ(c.userChecks, ResponseLogins(L"user"));
        std::wstring before = c.exSession ? c.exSession : exSession.c_str();
        EXPECT_EQ(c.exSessionKept, before == InnovaphoneVarsUser.m_szExSession);
        EXPECT_EQ(L'{', InnovaphoneVarsUser.m_szExSession[0]);
        EXPECT_TRUE(Violations().empty()) << testing::PrintToString(Violations());
        EXPECT_TRUE(g_questions.empty());
        ExpectMonitoring();
        if (HasFailure())
            PrintLogs();
        CloseConnections();
        if (c.forget) {
            // A fresh session from the password login: stored for the next case.
            session = InnovaphoneVarsUser.m_szSession;
            exSession = InnovaphoneVarsUser.m_szExSession;
            SaveLoginCredentials();
        }
    }
}

// "Authorize" holds the user login for a second factor: the confirmation dialog shows until
// the PBX confirms (it closes by itself) or refuses; a refusal asks the user whether to retry.
TEST_F(LoginTest, TwoFactorConfirmationTable)
{
    const struct {
        const char* name;
        const wchar_t* mode;   // the PBX's answer after the delay
        const wchar_t* delay;  // seconds
        bool userClosesDialog;
        bool languageLibrary;
        bool loggedIn;
        size_t questions;
        DWORD resultWait;  // the wait for a login result without a second factor (ms)
    } cases[] = {
        {"confirmed", L"confirm", L"1.5", false, true, true, 0, 10000},
        // Past the wait of a login without a second factor (shortened here): the held login
        // waits for the PBX's answer.
        {"confirmed after the ordinary wait", L"confirm", L"2.5", false, true, true, 0, 1000},
        {"refused", L"refuse", L"1.5", false, true, false, 1, 10000},
        {"timed out at the PBX", L"timeout", L"1.5", false, true, false, 1, 10000},
        // OK only closes the dialog: the login still completes once the user confirms.
        {"dialog closed by the user, confirmed later", L"confirm", L"3", true, true, true, 0, 1000},
        {"refused without the language strings", L"refuse", L"1.5", false, false, false, 0, 10000},
    };
    g_dwDisconnectWait = 500;  // a cancelled attempt still disconnects; its pause is not the point here
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_dwLoginResultWait = c.resultWait;
        wchar_t set[256];
        FormatW(set, _countof(set), L"\"reset\":true,\"set\":{\"two_factor\":{\"mode\":\"%s\",\"delay\":%s}}",
                c.mode, c.delay);
        ASSERT_TRUE(Control(set));
        CloseWebSocket(&m_control, TRUE);  // the PBX's reset forgets nothing the login needs
        m_logStart = testing_support::ReadFileBytes(PbxLogPath()).size();
        m_host.Clear();
        g_questions.clear();
        m_sawDialog = false;
        InnovaphoneVarsUser.m_szSession[0] = InnovaphoneVarsUser.m_szExSession[0] = L'\0';
        if (c.languageLibrary)
            LoadLanguageLibrary();
        ASSERT_TRUE(StartLoginThread());
        if (c.userClosesDialog) {
            DWORD start = GetTickCount();
            // Shown once the dialog procedure has set it up.
            while (!(g_hWndConfirm && IsWindowVisible(g_hWndConfirm)) && GetTickCount() - start < 20000)
                testing_support::PumpFor(20);
            ASSERT_NE(nullptr, g_hWndConfirm);
            m_sawDialog = IsWindowVisible(g_hWndConfirm);
            // The user presses OK.
            SendMessageW(GetDlgItem(g_hWndConfirm, IDOK), BM_CLICK, 0, 0);
            EXPECT_EQ(nullptr, g_hWndConfirm) << "OK closes the dialog";
            testing_support::PumpFor(300);
            EXPECT_NE(nullptr, g_hInitThread) << "the login goes on waiting for the PBX";
            EXPECT_NE(nullptr, InnovaphoneVarsUser.m_hWebSocketHandle);
        }
        ASSERT_TRUE(WaitLoginEnd(60000));
        EXPECT_TRUE(m_sawDialog) << "the dialog was shown while the PBX held the login";
        EXPECT_EQ(nullptr, g_hWndConfirm);
        EXPECT_EQ(nullptr, g_hConfirmThread) << "the dialog's thread ended";
        EXPECT_EQ(c.loggedIn, InnovaphoneVarsApp.m_bLogin != 0);
        EXPECT_EQ(c.loggedIn, InnovaphoneVarsUser.m_szGUID[0] != L'\0');
        ASSERT_EQ(c.questions, g_questions.size());
        if (c.questions) {
            EXPECT_EQ((UINT)(MB_TOPMOST | MB_ICONEXCLAMATION | MB_RETRYCANCEL), g_questions[0].type);
            wchar_t caption[256] = L"", text[512] = L"";
            LoadStringW(m_library, 20559, caption, _countof(caption));
            LoadStringW(m_library, 20558, text, _countof(text));
            EXPECT_STRNE(L"", caption);
            EXPECT_EQ(caption, g_questions[0].caption);
            EXPECT_EQ(text, g_questions[0].text);
        }
        if (c.loggedIn) {
            ExpectMonitoring();
        } else {
            // Cancel ended the loop after closing the connections.
            EXPECT_EQ(nullptr, InnovaphoneVarsUser.m_hWebSocketHandle);
            EXPECT_EQ(nullptr, InnovaphoneVarsApp.m_hWebSocketHandle);
            EXPECT_TRUE(ResponseLogins(L"session").empty());
            EXPECT_EQ(std::vector<int>{1}, ResponseLogins(L"user")) << "one attempt only";
        }
        EXPECT_TRUE(Violations().empty()) << testing::PrintToString(Violations());
        if (HasFailure())
            PrintLogs();
        CloseConnections();
        if (m_library)
            FreeLibrary(m_library);
        m_library = nullptr;
        g_ResourceAccess.m_hResource = g_ResourceAccess.m_hOwned = nullptr;
    }
}

// A PBX that is away when the plug-in starts: every attempt fails at the connection and waits
// the retry interval; once the PBX is back, the next attempt logs in.
TEST_F(LoginTest, PbxAwayAtStartRetriesUntilItIsBack)
{
    ASSERT_TRUE(Control(L"", L"{\"away\":3.0}", false));
    testing_support::PumpFor(300);
    CloseWebSocket(&m_control, TRUE);
    g_dwLoginRetryWait = 400;
    ASSERT_TRUE(RunLogin());
    EXPECT_TRUE(InnovaphoneVarsApp.m_bLogin);
    EXPECT_GE(g_dwLoginLoopCount, 2) << "several attempts failed while the PBX was away";
    EXPECT_GE(CountLogs(L"Func.InitThread.Warning.PBX not reached"), 2u);
    EXPECT_EQ(std::vector<int>{1}, ResponseLogins(L"user"));
    ExpectMonitoring();
    EXPECT_TRUE(Violations().empty()) << testing::PrintToString(Violations());
}

// The PBX drops a connection in the middle of a login step: that attempt fails and
// disconnects, and the next one logs in. A connection lost at the user login's response is no
// refusal: nobody is asked whether to try again.
TEST_F(LoginTest, ConnectionDroppedDuringLoginIsRetried)
{
    const wchar_t* steps[] = {L"\"Login\"", L"{\"mt\":\"Login\",\"type\":\"user\",\"response\":true}",
                              L"\"AppChallenge\"", L"\"AppLogin\"", L"\"Devices\""};
    g_dwDisconnectWait = 500;
    // With the language strings a refusal would ask (and record) the question.
    LoadLanguageLibrary();
    for (const wchar_t* step : steps) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(step)));
        wchar_t set[128];
        FormatW(set, _countof(set), L"\"set\":{\"drop_on\":[%s]}", step);
        ASSERT_TRUE(Control(set));
        m_logStart = testing_support::ReadFileBytes(PbxLogPath()).size();
        m_host.Clear();
        InnovaphoneVarsUser.m_szSession[0] = InnovaphoneVarsUser.m_szExSession[0] = L'\0';
        g_RccDevices.clear();
        ASSERT_TRUE(RunLogin());
        size_t dropped = 0;
        for (const auto& r : Requests())
            dropped += r.raw.find(L"\"dropped\": true") != std::wstring::npos;
        EXPECT_EQ(1u, dropped);
        EXPECT_TRUE(g_questions.empty()) << "a lost connection asked the user";
        if (!wcscmp(step, L"\"Devices\"")) {
            // Logged in, then the application connection was lost before the device list
            // came: the thread says so, and the login starts again and monitors.
            EXPECT_EQ(1u, CountLogs(L"Func.InitThread.Error.UserInitializeResult failed"));
            ASSERT_TRUE(WaitMonitoring(30000));
            EXPECT_EQ(1u, CountLogs(L"Func.InitThread.Warning.Connection lost, logging in again"));
            EXPECT_EQ(1u, ResponseLogins(L"session").size()) << "logged in again with the stored session";
            ASSERT_EQ(1u, g_RccDevices.size());
            EXPECT_NE(0u, g_RccDevices[0].m_dwUserHandle);
        } else {
            EXPECT_TRUE(InnovaphoneVarsApp.m_bLogin);
            EXPECT_GE(ResponseLogins(L"user").size(), 1u);
            EXPECT_GT(g_dwLoginLoopCount, 1) << "the dropped attempt counted";
            ExpectMonitoring();
        }
        EXPECT_TRUE(Violations().empty()) << testing::PrintToString(Violations());
        CloseConnections();
        ASSERT_TRUE(Control(L"\"reset\":true"));
    }
}

// Logged in, the PBX goes away for a while (every connection ends): the plug-in tells the bus
// it is down, one login thread starts again, retries while the PBX is away, and logs in with
// the stored session; monitoring ended with the connection, so no "UserEnd" goes out.
TEST_F(LoginTest, PbxAwayAfterLoginLogsInAgain)
{
    ASSERT_TRUE(RunLogin());
    ExpectMonitoring();
    m_logStart = testing_support::ReadFileBytes(PbxLogPath()).size();
    m_host.Clear();
    g_dwLoginRetryWait = 1500;
    // The PBX stays away until the plug-in has tried it in vain, so that the failed try is seen
    // whatever the machine's load; the try comes after the reconnect pause (1 s), not after a
    // close of the lost connections that waits on the PBX.
    ASSERT_TRUE(Control(L"", L"{\"away\":\"until_back\"}"));
    const DWORD lost = GetTickCount();
    bool unreached = testing_support::WaitFor(
        [&] { return CountLogs(L"Func.InitThread.Warning.PBX not reached") >= 1; }, 10000);
    const DWORD tried = GetTickCount() - lost;
    // Back in any case: the later cases need the PBX.
    ASSERT_TRUE(Control(L"", L"{\"back\":true}"));
    EXPECT_TRUE(unreached) << "no login tried within " << tried << " ms of the loss";
    ASSERT_TRUE(WaitMonitoring(40000)) << "logged in again after the PBX came back";
    ExpectMonitoring();
    std::vector<std::wstring> states = States();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(L"0", states.front()) << "down is reported first";
    EXPECT_EQ(L"2", states.back());
    EXPECT_EQ(1u, CountLogs(L"Func.InitThread.Warning.Connection lost, logging in again"));
    EXPECT_GE(CountLogs(L"Func.InitThread.Warning.PBX not reached"), 1u);
    EXPECT_EQ(std::vector<int>{1}, ResponseLogins(L"session"));
    EXPECT_TRUE(ResponseLogins(L"user").empty()) << "the stored session sufficed";
    size_t userEnds = 0;
    for (const auto& r : Requests())
        userEnds += r.mt == L"UserEnd";
    EXPECT_EQ(0u, userEnds);
    EXPECT_TRUE(Violations().empty()) << testing::PrintToString(Violations());
    if (HasFailure())
        PrintLogs();

    // Once the plug-in has stopped its login, a connection the PBX ends starts nothing.
    StopLoginThreads();
    ASSERT_TRUE(Control(L"", L"{\"to\":\"app\",\"close\":1001}"));
    ASSERT_TRUE(WaitUntilClosed(&InnovaphoneVarsApp));
    testing_support::PumpFor(500);
    EXPECT_EQ(nullptr, g_hInitThread);
    EXPECT_EQ(1u, CountLogs(L"Func.InitThread.Warning.Connection lost, logging in again"));
}

// The PBX drops the user connection while the application connection still stands but no longer
// reads (its close frame is never answered): the login starts again after the reconnect pause,
// not after the application connection's close has waited out WinHTTP's 30 s receive timeout.
TEST_F(LoginTest, LostConnectionBesideADeafOneLogsInAgainSoon)
{
    ASSERT_TRUE(RunLogin());
    ExpectMonitoring();
    m_host.Clear();
    ASSERT_TRUE(Control(L"", L"{\"to\":\"app\",\"deaf\":true},{\"to\":\"user\",\"drop\":true}"));
    const DWORD lost = GetTickCount();
    ASSERT_TRUE(testing_support::WaitFor(
        [&] { return CountLogs(L"Func.InitThread.Warning.Connection lost, logging in again") >= 1; }, 10000));
    // The pause (1 s), the end of monitoring (up to 1 s without an answer) and the bounded wait
    // for the deaf connection's receive thread (5 s) stay well within this.
    bool again = testing_support::WaitFor([&] { return CountLogs(L"Func.CreateWebsocket.Begin") >= 1; }, 15000);
    const DWORD took = GetTickCount() - lost;
    EXPECT_TRUE(again) << "no login tried within " << took << " ms of the loss";
    ASSERT_TRUE(WaitMonitoring(40000)) << "logged in again";
    ExpectMonitoring();
    EXPECT_EQ(1u, CountLogs(L"Func.InitThread.Warning.Connection lost, logging in again"));
    if (HasFailure())
        PrintLogs();
}

// A stop ends the login thread in bounded time wherever it waits: in the retry pause, in an
// answer wait, in the wait for a second factor with the dialog open, and in the retry question
// after a refused login (a real message box, which the stop answers).
TEST_F(LoginTest, StopEndsTheLoginThreadWhereverItWaits)
{
    const struct {
        const char* name;
        const wchar_t* control;
        const wchar_t* steps;
        const wchar_t* waitingLine;  // logged once the thread waits where the case wants it
        bool question;
    } cases[] = {
        {"retry pause", L"", L"{\"away\":4.0}", L"Func.InitThread.Warning.PBX not reached", false},
        {"pause between attempts", L"\"set\":{\"silent\":[\"LoginInfo\"]}", L"", L"Func.DisconnectAll.Begin", false},
        {"second factor", L"\"set\":{\"two_factor\":{\"mode\":\"confirm\",\"delay\":120}}", L"", L"Func.ConfirmThread.Begin",
         false},
        {"retry question", L"\"set\":{\"refuse_login\":true}", L"", L"Func.UserLogin.Abort.Result 2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool away = *c.steps != L'\0';
        if (c.question) {
            LoadLanguageLibrary();
            g_pfnMessageBoxW = MessageBoxW;
        }
        ASSERT_TRUE(Control(c.control, c.steps, !away));
        testing_support::PumpFor(300);
        CloseWebSocket(&m_control, TRUE);
        m_host.Clear();
        ASSERT_TRUE(StartLoginThread());
        HANDLE thread = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), g_hInitThread, GetCurrentProcess(), &thread, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS));
        DWORD start = GetTickCount();
        while (!CountLogs(c.waitingLine) && GetTickCount() - start < 20000)
            testing_support::PumpFor(20);
        ASSERT_NE(0u, CountLogs(c.waitingLine));
        if (c.question) {
            DWORD id = GetThreadId(thread);
            for (start = GetTickCount(); !OpenBoxesOf(id) && GetTickCount() - start < 10000;)
                testing_support::PumpFor(20);
            ASSERT_EQ(1u, OpenBoxesOf(id)) << "the question is open";
        }
        testing_support::PumpFor(300);
        EXPECT_NE((DWORD)WAIT_OBJECT_0, WaitForSingleObject(thread, 0)) << "still logging in";
        StopLoginThreads();
        // The bound of the stop: the thread has ended when the stop returns.
        EXPECT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(thread, 0));
        CloseHandle(thread);
        EXPECT_EQ(nullptr, g_hInitThread);
        EXPECT_EQ(0u, g_dwInitThreadId);
        EXPECT_EQ(nullptr, g_hWndConfirm);
        EXPECT_EQ(nullptr, g_hConfirmThread);
        EXPECT_EQ(0u, CountLogs(L"did not stop"));
        EXPECT_FALSE(InnovaphoneVarsApp.m_bLogin);
        CloseConnections();
        if (c.question) {
            g_pfnMessageBoxW = RecordMessageBox;
            FreeLibrary(m_library);
            m_library = nullptr;
            g_ResourceAccess.m_hResource = g_ResourceAccess.m_hOwned = nullptr;
        }
        if (away)
            testing_support::PumpFor(4000);  // the PBX is back for the next case
        ASSERT_TRUE(Control(L"\"reset\":true"));
    }
}

// Neither the password nor anything of the session (its id, its deciphered parts, the
// enciphered object) nor a login digest appears in any bus message the plug-in sent.
TEST_F(LoginTest, NoSecretInAnyLogLine)
{
    ASSERT_TRUE(Control(L"\"set\":{\"two_factor\":{\"mode\":\"confirm\",\"delay\":0.5}}"));
    ASSERT_TRUE(RunLogin());
    ASSERT_TRUE(InnovaphoneVarsApp.m_bLogin);
    CloseConnections();
    ASSERT_TRUE(RunLogin());  // the stored session this time
    ASSERT_TRUE(InnovaphoneVarsApp.m_bLogin);
    ASSERT_EQ(std::vector<int>{1}, ResponseLogins(L"session"));

    std::vector<std::wstring> secrets = {L"geheim", InnovaphoneVarsUser.m_szSession};
    for (const auto& r : Requests()) {
        for (const std::wstring* s : {&r.sessionId, &r.sessionUsr, &r.sessionPwd})
            if (!s->empty())
                secrets.push_back(*s);
        CJsonParserBase msg;
        wchar_t value[256] = L"";
        if (msg.Parse(r.raw.c_str()) && msg.Parse(msg.GetObjectText(L"msg"))) {
            for (const wchar_t* member : {L"response", L"digest"}) {
                msg.GetString(value, _countof(value), member);
                if (value[0])
                    secrets.push_back(value);
            }
        }
    }
    CJsonParserBase stored;
    ASSERT_TRUE(stored.Parse(InnovaphoneVarsUser.m_szExSession));
    wchar_t part[256];
    for (const wchar_t* member : {L"usr", L"pwd"}) {
        stored.GetString(part, _countof(part), member);
        secrets.push_back(part);
    }
    ASSERT_GE(secrets.size(), 10u);
    testing_support::PumpFor(50);
    size_t lines = 0;
    for (const auto& m : m_host.messages()) {
        ++lines;
        for (const auto& secret : secrets)
            EXPECT_EQ(std::wstring::npos, m.text.find(secret)) << testing::PrintToString(secret) << " in "
                                                               << testing::PrintToString(m.text);
    }
    EXPECT_GT(lines, 50u);
    EXPECT_GT(CountLogs(L"\"response\":\"***\""), 0u) << "the requests are logged, masked";
}

// A question that the stop cannot answer (a seam that ignores it): the thread outlives its
// stop. Answered later, it must touch nothing of the next login.
HANDLE g_questionAsked, g_questionRelease;

int WINAPI BlockingMessageBox(HWND, LPCWSTR, LPCWSTR, UINT)
{
    SetEvent(g_questionAsked);
    WaitForSingleObject(g_questionRelease, 60000);
    return IDRETRY;
}

// The retry question of a refused login is open; the user applies a corrected password (stop
// and start); then answers the old question. The old thread may not send Logout on, or close,
// the new connections, nor close the new thread's handle, id or confirmation dialog.
TEST_F(LoginTest, ThreadThatOutlivedItsStopLeavesTheNextLoginAlone)
{
    LoadLanguageLibrary();
    g_questionAsked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_questionRelease = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_pfnMessageBoxW = BlockingMessageBox;
    g_dwLoginStopWait = 300;
    g_dwDisconnectWait = 500;
    ASSERT_TRUE(Control(L"\"set\":{\"refuse_login\":true}"));
    ASSERT_TRUE(StartLoginThread());
    HANDLE old = nullptr, next = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), g_hInitThread, GetCurrentProcess(), &old, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    DWORD start = GetTickCount();
    while (WaitForSingleObject(g_questionAsked, 0) != WAIT_OBJECT_0 && GetTickCount() - start < 20000)
        testing_support::PumpFor(20);
    ASSERT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(g_questionAsked, 0));
    StopLoginThreads();
    EXPECT_EQ(1u, CountLogs(L"Login thread did not stop")) << "the stop gave up on the asking thread";
    MonitorStop();
    CloseWebSocket(&InnovaphoneVarsUser, TRUE);
    CloseWebSocket(&InnovaphoneVarsApp, TRUE);

    // The next login; the PBX holds it for a second factor for a while.
    ASSERT_TRUE(Control(L"\"reset\":true,\"set\":{\"two_factor\":{\"mode\":\"confirm\",\"delay\":4}}"));
    CloseWebSocket(&m_control, TRUE);
    m_logStart = testing_support::ReadFileBytes(PbxLogPath()).size();
    m_host.Clear();
    ASSERT_TRUE(StartLoginThread());
    DWORD nextId = g_dwInitThreadId;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), g_hInitThread, GetCurrentProcess(), &next, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    for (start = GetTickCount(); !g_hWndConfirm && GetTickCount() - start < 20000;)
        testing_support::PumpFor(20);
    ASSERT_NE(nullptr, g_hWndConfirm);

    // Now the old question gets its answer: Retry.
    SetEvent(g_questionRelease);
    EXPECT_TRUE(WaitForThreadEnd(old, 15000)) << "the old thread ends";
    testing_support::PumpFor(50);
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(next, 0)) << "the next thread still waits for the PBX";
    EXPECT_EQ(nextId, g_dwInitThreadId);
    ASSERT_NE(nullptr, g_hInitThread);
    EXPECT_EQ(nextId, GetThreadId(g_hInitThread)) << "the next thread's handle is still open";
    EXPECT_NE(nullptr, g_hWndConfirm) << "the next thread's dialog is still open";
    EXPECT_NE(nullptr, InnovaphoneVarsUser.m_hWebSocketHandle);
    EXPECT_NE(nullptr, InnovaphoneVarsApp.m_hWebSocketHandle);

    EXPECT_TRUE(WaitForThreadEnd(next, 30000));
    testing_support::PumpFor(100);
    EXPECT_EQ(nullptr, g_hInitThread);
    EXPECT_TRUE(InnovaphoneVarsApp.m_bLogin);
    ExpectMonitoring();
    size_t logouts = 0;
    for (const auto& r : Requests())
        logouts += r.mt == L"Logout";
    EXPECT_EQ(0u, logouts) << "a Logout from the old thread";
    EXPECT_EQ(std::vector<int>{1}, ResponseLogins(L"user"));
    EXPECT_TRUE(Violations().empty()) << testing::PrintToString(Violations());
    if (HasFailure())
        PrintLogs();
    CloseHandle(old);
    CloseHandle(next);
    g_pfnMessageBoxW = RecordMessageBox;
    CloseHandle(g_questionAsked);
    CloseHandle(g_questionRelease);
}

// The plug-in's stop as it makes it: the login threads, monitoring, both connections within
// the one deadline, and the calls they reported.
void StopAsThePlugin(CInnovaphoneVars* const (&conns)[2])
{
    StopLoginThreads();
    MonitorStop(700);
    CloseConnectionsWithin(conns, _countof(conns), 700);
    ForgetConnectionCalls();
}

// A websocket close (or shutdown) whose first call on a thread other than the test's waits
// until released (a PBX that does not answer the close frame holds a close up to WinHTTP's
// receive timeout, one that stopped reading holds the close frame's send); every other call
// closes at once.
struct HeldClose {
    static DWORD WINAPI Close(HINTERNET websocket, USHORT status, PVOID reason, DWORD length)
    {
        Hold();
        return WinHttpWebSocketClose(websocket, status, reason, length);
    }
    static DWORD WINAPI Shutdown(HINTERNET websocket, USHORT status, PVOID reason, DWORD length)
    {
        Hold();
        return WinHttpWebSocketShutdown(websocket, status, reason, length);
    }
    static void Hold()
    {
        if (GetCurrentThreadId() != s_testThread && InterlockedExchange(&s_armed, 0)) {
            SetEvent(s_entered);
            WaitForSingleObject(s_release, 60000);
        }
    }
    static DWORD s_testThread;
    static volatile LONG s_armed;
    static HANDLE s_entered;
    static HANDLE s_release;
};
DWORD HeldClose::s_testThread;
volatile LONG HeldClose::s_armed;
HANDLE HeldClose::s_entered;
HANDLE HeldClose::s_release;

// A login thread closes the connections, and a close waits on the PBX: after a refused login
// (Retry), or when the login starts again after the PBX dropped the user connection. The user
// applies meanwhile (stop and start): the stop gives up on the thread, and the next login
// connects and monitors. When the old close returns, the old thread touches nothing more: the
// next login's connections, their receive threads and its device list stay.
TEST_F(LoginTest, LoginThreadGivenUpInItsCloseLeavesTheNextLoginsConnections)
{
    const struct {
        const char* name;
        bool lost;  // the PBX dropped the user connection of a working login
    } cases[] = {
        {"disconnecting after a refused login", false},
        {"forgetting a lost connection", true},
    };
    LoadLanguageLibrary();
    g_dwLoginStopWait = 300;
    g_dwDisconnectWait = 500;
    HeldClose::s_testThread = GetCurrentThreadId();
    HeldClose::s_entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HeldClose::s_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CInnovaphoneVars* const conns[] = {&InnovaphoneVarsUser, &InnovaphoneVarsApp};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetEvent(HeldClose::s_entered);
        ResetEvent(HeldClose::s_release);
        m_host.Clear();
        g_answer = IDRETRY;
        if (c.lost) {
            ASSERT_TRUE(RunLogin());
            ExpectMonitoring();
            // The lost connections' close frames go out without waiting for answers.
            g_pfnWebSocketShutdown = HeldClose::Shutdown;
            InterlockedExchange(&HeldClose::s_armed, 1);
            ASSERT_TRUE(Control(L"", L"{\"to\":\"user\",\"drop\":true}"));
        } else {
            ASSERT_TRUE(Control(L"\"set\":{\"refuse_login\":true}"));
            g_pfnWebSocketClose = HeldClose::Close;
            InterlockedExchange(&HeldClose::s_armed, 1);
            ASSERT_TRUE(StartLoginThread());
        }
        ASSERT_TRUE(WaitEntered(HeldClose::s_entered)) << "the old thread's close";
        HANDLE old = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), g_hInitThread, GetCurrentProcess(), &old, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS));

        // The stop, as the plug-in's: the login thread, monitoring, the connections.
        StopAsThePlugin(conns);
        EXPECT_EQ(1u, CountLogs(L"Login thread did not stop")) << "the stop gave up on the closing thread";

        // The next login, monitoring its device.
        ASSERT_TRUE(Control(L"\"reset\":true"));
        CloseWebSocket(&m_control, TRUE);
        ASSERT_TRUE(StartLoginThread());
        bool monitoring = WaitMonitoring(30000);
        if (!monitoring)
            PrintLogs();
        ASSERT_TRUE(monitoring);
        HINTERNET websockets[2] = {InnovaphoneVarsUser.m_hWebSocketHandle, InnovaphoneVarsApp.m_hWebSocketHandle};
        HANDLE receivers[2] = {};
        for (int i = 0; i < 2; ++i) {
            ASSERT_NE(nullptr, websockets[i]);
            ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), conns[i]->m_hMonitorThread, GetCurrentProcess(),
                                        &receivers[i], 0, FALSE, DUPLICATE_SAME_ACCESS));
        }

        // The old close returns.
        SetEvent(HeldClose::s_release);
        EXPECT_TRUE(WaitForThreadEnd(old, 15000)) << "the old thread ends";
        CloseHandle(old);
        testing_support::PumpFor(300);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(conns[i]->m_szSection)));
            EXPECT_EQ(websockets[i], conns[i]->m_hWebSocketHandle) << "the next login's connection was closed";
            EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(receivers[i], 0)) << "its receive thread ended";
            EXPECT_NE(nullptr, conns[i]->m_hMonitorThread);
            EXPECT_NE(0u, conns[i]->m_dwMonitorThId);
            EXPECT_TRUE(SendRequest(conns[i], L"{\"mt\":\"CheckBuild\"}", 5000)) << "no answer on it any more";
            CloseHandle(receivers[i]);
        }
        EXPECT_TRUE(InnovaphoneVarsApp.m_bLogin);
        ExpectMonitoring();
        EXPECT_TRUE(Violations().empty()) << testing::PrintToString(Violations());
        if (HasFailure())
            PrintLogs();
        g_pfnWebSocketClose = WinHttpWebSocketClose;
        g_pfnWebSocketShutdown = WinHttpWebSocketShutdown;
        CloseConnections();
        ASSERT_TRUE(Control(L"\"reset\":true"));
        m_logStart = testing_support::ReadFileBytes(PbxLogPath()).size();
    }
    CloseHandle(HeldClose::s_entered);
    CloseHandle(HeldClose::s_release);
}

// The PBX ends the user connection of a working login with a close frame, and the receive
// thread's close waits on the PBX (on Windows up to a second for a send on the wire and one for
// the close; under Wine up to WinHTTP's receive timeout). The user applies meanwhile (stop and
// start), and the next login is under way, or done with its device monitored, when that close
// returns. The old thread then reports no lost connection: the next login goes on with its own
// connections, and no login starts again to tear them down and clear the calls.
TEST_F(LoginTest, ReceiveThreadClosingPastARestartReportsNoLoss)
{
    const struct {
        const char* name;
        bool done;  // the next login has ended, its device monitored
    } cases[] = {
        {"the next login under way", false},
        {"the next login done", true},
    };
    g_dwLoginStopWait = 300;
    // The stop's close waits this long for the old receive thread before its last resort: longer
    // than the test holds the thread.
    g_dwMonitorStopWait = 60000;
    HeldClose::s_testThread = GetCurrentThreadId();
    HeldClose::s_entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HeldClose::s_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CInnovaphoneVars* const conns[] = {&InnovaphoneVarsUser, &InnovaphoneVarsApp};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetEvent(HeldClose::s_entered);
        ResetEvent(HeldClose::s_release);
        m_host.Clear();
        ASSERT_TRUE(RunLogin());
        ExpectMonitoring();
        HANDLE old = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), InnovaphoneVarsUser.m_hMonitorThread, GetCurrentProcess(),
                                    &old, 0, FALSE, DUPLICATE_SAME_ACCESS));
        g_pfnWebSocketClose = HeldClose::Close;
        InterlockedExchange(&HeldClose::s_armed, 1);
        // No marker: the PBX's close waits for the answer the held close gives.
        ASSERT_TRUE(Control(L"", L"{\"to\":\"user\",\"close\":1000}", false));
        ASSERT_TRUE(WaitEntered(HeldClose::s_entered)) << "the receive thread's close";

        // The stop, as the plug-in's, and the next login.
        StopAsThePlugin(conns);
        ASSERT_TRUE(StartLoginThread());
        if (c.done) {
            ASSERT_TRUE(WaitMonitoring(30000));
        } else {
            // Both connections open (the application's second), the login on them to come.
            const DWORD start = GetTickCount();
            while (!InnovaphoneVarsApp.m_hWebSocketHandle && GetTickCount() - start < 20000)
                testing_support::PumpFor(5);
            ASSERT_NE(nullptr, InnovaphoneVarsApp.m_hWebSocketHandle);
            ASSERT_TRUE(LoginThreadRunning());
        }
        HINTERNET websockets[2] = {InnovaphoneVarsUser.m_hWebSocketHandle, InnovaphoneVarsApp.m_hWebSocketHandle};
        const size_t opened = CountLogs(L"Func.CreateWebsocket.Begin");

        // The old close returns.
        SetEvent(HeldClose::s_release);
        EXPECT_TRUE(WaitForThreadEnd(old, 15000)) << "the old receive thread ends";
        CloseHandle(old);
        bool monitoring = WaitMonitoring(30000);
        testing_support::PumpFor(300);
        EXPECT_TRUE(monitoring);
        EXPECT_FALSE(LoginThreadRunning());
        EXPECT_EQ(0u, CountLogs(L"Func.OnConnectionLost.Warning.User connection ended by the PBX"));
        EXPECT_EQ(0u, CountLogs(L"Func.InitThread.Warning.Connection lost, logging in again"));
        EXPECT_EQ(opened, CountLogs(L"Func.CreateWebsocket.Begin")) << "a connection was opened again";
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(conns[i]->m_szSection)));
            EXPECT_EQ(websockets[i], conns[i]->m_hWebSocketHandle) << "the next login's connection was closed";
            EXPECT_TRUE(SendRequest(conns[i], L"{\"mt\":\"CheckBuild\"}", 5000)) << "no answer on it any more";
        }
        EXPECT_TRUE(Violations().empty()) << testing::PrintToString(Violations());
        if (HasFailure())
            PrintLogs();
        g_pfnWebSocketClose = WinHttpWebSocketClose;
        CloseConnections();
        ASSERT_TRUE(Control(L"\"reset\":true"));
        m_logStart = testing_support::ReadFileBytes(PbxLogPath()).size();
    }
    CloseHandle(HeldClose::s_entered);
    CloseHandle(HeldClose::s_release);
}

// Holds the first login thread that goes to release an ended receive thread until released.
struct HeldRelease {
    static void Hold()
    {
        if (InterlockedExchange(&s_armed, 0)) {
            SetEvent(s_entered);
            WaitForSingleObject(s_release, 60000);
        }
    }
    static volatile LONG s_armed;
    static HANDLE s_entered;
    static HANDLE s_release;
};
volatile LONG HeldRelease::s_armed;
HANDLE HeldRelease::s_entered;
HANDLE HeldRelease::s_release;

// The user connection's receive thread ended by itself (the PBX closed the connection while no
// login was wanted), so the next login thread releases its handle before it opens the
// connection again. A stop gives up on that thread between its look at the stop before the
// release and the release's own look under the start lock (the user applies: stop and start),
// and the next login connects and monitors. When the old thread
// goes on, it leaves the next login's receive thread alone: its id, its stop event, its handle.
TEST_F(LoginTest, LoginThreadGivenUpAsItReleasesAnEndedReceiverLeavesTheNextLoginsOne)
{
    g_dwLoginStopWait = 300;
    CInnovaphoneVars* const conns[] = {&InnovaphoneVarsUser, &InnovaphoneVarsApp};
    // As while a login runs: the stop of the test before ended every wait.
    ResetEvent(g_hStopWaits);
    BuildWebsocketURL(&InnovaphoneVarsUser, L"APPCLIENT/websocket");
    ASSERT_NE(nullptr, InnovaphoneVarsUser.m_hWebSocketHandle);
    ASSERT_TRUE(SendRequest(&InnovaphoneVarsUser, L"{\"mt\":\"CheckBuild\"}", 5000));
    HANDLE ended = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), InnovaphoneVarsUser.m_hMonitorThread, GetCurrentProcess(),
                                &ended, 0, FALSE, DUPLICATE_SAME_ACCESS));
    ASSERT_TRUE(Control(L"", L"{\"to\":\"user\",\"close\":1000}"));
    EXPECT_TRUE(WaitForThreadEnd(ended, 5000)) << "the receive thread ends with its connection";
    CloseHandle(ended);
    ASSERT_NE(nullptr, InnovaphoneVarsUser.m_hMonitorThread) << "its handle is left for the next login to release";

    HeldRelease::s_entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HeldRelease::s_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    InterlockedExchange(&HeldRelease::s_armed, 1);
    g_pfnBeforeReceiverRelease = HeldRelease::Hold;
    ASSERT_TRUE(StartLoginThread());
    ASSERT_TRUE(WaitEntered(HeldRelease::s_entered)) << "the login thread's release";
    HANDLE old = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), g_hInitThread, GetCurrentProcess(), &old, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));

    // The stop, as the plug-in's, and the next login, monitoring its device.
    StopAsThePlugin(conns);
    EXPECT_EQ(1u, CountLogs(L"Login thread did not stop")) << "the stop gave up on the releasing thread";
    ASSERT_TRUE(StartLoginThread());
    bool monitoring = WaitMonitoring(30000);
    if (!monitoring)
        PrintLogs();
    ASSERT_TRUE(monitoring);
    HINTERNET websockets[2] = {InnovaphoneVarsUser.m_hWebSocketHandle, InnovaphoneVarsApp.m_hWebSocketHandle};
    HANDLE handles[2] = {InnovaphoneVarsUser.m_hMonitorThread, InnovaphoneVarsApp.m_hMonitorThread};
    DWORD ids[2] = {InnovaphoneVarsUser.m_dwMonitorThId, InnovaphoneVarsApp.m_dwMonitorThId};
    HANDLE receivers[2] = {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(nullptr, websockets[i]);
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), handles[i], GetCurrentProcess(), &receivers[i], 0, FALSE,
                                    DUPLICATE_SAME_ACCESS));
    }

    // The old thread goes on.
    SetEvent(HeldRelease::s_release);
    EXPECT_TRUE(WaitForThreadEnd(old, 15000)) << "the old thread ends";
    CloseHandle(old);
    testing_support::PumpFor(300);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(conns[i]->m_szSection)));
        EXPECT_EQ(ids[i], conns[i]->m_dwMonitorThId) << "its receive thread was told to stop";
        EXPECT_EQ(handles[i], conns[i]->m_hMonitorThread) << "its receive thread's handle was taken";
        EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(receivers[i], 0)) << "its receive thread ended";
        EXPECT_EQ(websockets[i], conns[i]->m_hWebSocketHandle);
        EXPECT_TRUE(SendRequest(conns[i], L"{\"mt\":\"CheckBuild\"}", 5000)) << "no answer on it any more";
        CloseHandle(receivers[i]);
    }
    EXPECT_TRUE(Violations().empty()) << testing::PrintToString(Violations());
    if (HasFailure())
        PrintLogs();
    CloseHandle(HeldRelease::s_entered);
    CloseHandle(HeldRelease::s_release);
}

// The "Next login in" pauses the log shows, in order.
std::vector<unsigned> ReconnectPauses(const std::vector<std::wstring>& lines)
{
    std::vector<unsigned> pauses;
    const wchar_t kLine[] = L"Func.InitThread.Info.Next login in ";
    for (const auto& t : lines) {
        size_t at = t.find(kLine);
        if (at != std::wstring::npos)
            pauses.push_back((unsigned)_wtoi(t.c_str() + at + wcslen(kLine)));
    }
    return pauses;
}

// A PBX (or proxy) that takes the login and drops the connection soon after, again and again:
// the logins again come with a growing pause, not every few seconds for ever. A connection
// that stood a while is logged in again at once.
TEST_F(LoginTest, ConnectionsDroppedSoonAfterTheLoginAreBackedOff)
{
    g_dwReconnectPauseStart = 3000;
    ASSERT_TRUE(Control(L"\"set\":{\"drop_after_monitor\":0.2}"));
    CloseWebSocket(&m_control, TRUE);
    ASSERT_TRUE(StartLoginThread());
    // A full login takes about 3 s here (the drop comes while monitoring starts): without a
    // pause some seven logins fall into the span, with the pauses (3, 6, 12 s) three.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 25000;)
        testing_support::PumpFor(50);
    size_t logins = ResponseLogins(L"user").size() + ResponseLogins(L"session").size();
    EXPECT_GE(logins, 2u) << "logged in again after a drop";
    EXPECT_LE(logins, 4u) << "logged in again without a growing pause";
    std::vector<unsigned> pauses = ReconnectPauses(LogTexts());
    ASSERT_GE(pauses.size(), 1u);
    EXPECT_EQ(3000u, pauses[0]);
    for (size_t i = 1; i < pauses.size(); ++i)
        EXPECT_EQ(pauses[i - 1] * 2, pauses[i]) << i;
    if (HasFailure())
        PrintLogs();
    CloseConnections();
    ASSERT_TRUE(Control(L"\"reset\":true"));
    CloseWebSocket(&m_control, TRUE);

    // A connection that stood longer than the stable time: its loss is logged in again at once.
    g_dwConnectionStableTime = 1500;
    ASSERT_TRUE(StartLoginThread());
    ASSERT_TRUE(WaitMonitoring(30000));
    testing_support::PumpFor(2000);
    m_host.Clear();
    ASSERT_TRUE(Control(L"", L"{\"to\":\"app\",\"drop\":true}"));
    ASSERT_TRUE(WaitUntilClosed(&InnovaphoneVarsApp));
    ASSERT_TRUE(WaitMonitoring(30000));
    EXPECT_TRUE(ReconnectPauses(LogTexts()).empty()) << "a pause after a connection that stood";
}

// A UserInitialize that the PBX refuses leaves the login standing: monitoring is tried again,
// and monitors.
TEST_F(LoginTest, RefusedMonitoringIsRetried)
{
    g_dwDisconnectWait = 500;
    ASSERT_TRUE(Control(L"\"set\":{\"refuse_initialize\":1}"));
    ASSERT_TRUE(RunLogin());
    EXPECT_TRUE(InnovaphoneVarsApp.m_bLogin);
    EXPECT_TRUE(FirstDeviceMonitored()) << "monitoring after the refusal";
    EXPECT_EQ(1u, CountLogs(L"Func.InitThread.Error.UserInitializeResult failed"));
    std::vector<int> initializations;
    for (const auto& r : Requests())
        if (r.mt == L"UserInitialize")
            initializations.push_back(r.verified);
    EXPECT_EQ((std::vector<int>{0, 1}), initializations);
    EXPECT_TRUE(Violations().empty()) << testing::PrintToString(Violations());
    if (HasFailure())
        PrintLogs();
}

// Every login sends a nonce of its own from the system's random source; the stored session
// is deciphered with the nonce of the login that issued it (kept beside it in the Credential
// Manager), and a session stored with the fixed nonce of before is still read.
TEST_F(LoginTest, EveryLoginHasItsOwnNonceKeptWithTheSession)
{
    auto nonces = [&] {
        std::vector<std::wstring> out;
        for (const auto& r : Requests()) {
            CJsonParserBase record, msg;
            wchar_t nonce[64] = L"";
            if (r.mt == L"Login" && r.response && record.Parse(r.raw.c_str()) &&
                msg.Parse(record.GetObjectText(L"msg"))) {
                msg.GetString(nonce, _countof(nonce), L"nonce");
                out.push_back(nonce);
            }
        }
        return out;
    };
    auto clearSession = [] {
        InnovaphoneVarsUser.m_szSession[0] = InnovaphoneVarsUser.m_szExSession[0] = L'\0';
        g_szSessionNonce[0] = L'\0';
    };
    ASSERT_TRUE(RunLogin());
    CloseConnections();
    clearSession();
    ASSERT_TRUE(RunLogin());
    std::vector<std::wstring> seen = nonces();
    ASSERT_EQ(2u, seen.size());
    for (const auto& n : seen) {
        EXPECT_EQ(16u, n.size()) << testing::PrintToString(n);
        EXPECT_EQ(n.size(), wcsspn(n.c_str(), L"0123456789abcdef")) << testing::PrintToString(n);
        EXPECT_NE(std::wstring(kFixedClientNonce), n);
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_EQ(seen[1], g_szSessionNonce) << "the nonce is kept with the session it issued";

    // Stored and read back as at the next start: the session login deciphers with it.
    SaveLoginCredentials();
    CloseConnections();
    clearSession();
    ReadLoginCredentials();
    EXPECT_EQ(seen[1], g_szSessionNonce);
    m_logStart = testing_support::ReadFileBytes(PbxLogPath()).size();
    ASSERT_TRUE(RunLogin());
    EXPECT_EQ(std::vector<int>{1}, ResponseLogins(L"session"));
    EXPECT_TRUE(ResponseLogins(L"user").empty());
    ASSERT_EQ(1u, nonces().size());
    EXPECT_NE(seen[1], nonces()[0]) << "the session login has a nonce of its own";
    CloseConnections();

    // A session of the fixed nonce, stored without one.
    ASSERT_TRUE(Control(L"\"set\":{\"session_nonce\":\"3b81e0c7d2946fa5\"}"));
    clearSession();
    ASSERT_TRUE(RunLogin());
    SaveLoginCredentials();
    DeleteCredential(L"PLUGINTELEPHONYORKANE", InnovaphoneVarsUser.m_szUser, L"SessionNonce");
    CloseConnections();
    clearSession();
    ReadLoginCredentials();
    EXPECT_STREQ(L"", g_szSessionNonce);
    m_logStart = testing_support::ReadFileBytes(PbxLogPath()).size();
    ASSERT_TRUE(RunLogin());
    EXPECT_EQ(std::vector<int>{1}, ResponseLogins(L"session")) << "the old session still logs in";
    EXPECT_TRUE(ResponseLogins(L"user").empty());
    EXPECT_TRUE(Violations().empty()) << testing::PrintToString(Violations());
}

// The questions' texts come from the language library the process holds now, also when the
// instance's own handle is stale (as after a language switch of the host).
TEST_F(LoginTest, LanguageTextsComeFromTheLibraryInUseNow)
{
    std::wstring path = testing_support::DistFolder() + L"\\Resource\\En\\RESOURCE.DLL";
    HMODULE library = LoadLibraryW(path.c_str());
    ASSERT_NE(nullptr, library) << testing::PrintToString(path);
    g_ResourceAccess.m_hResource = nullptr;
    wchar_t text[512] = L"", expected[512] = L"";
    LoadStringW(library, 20558, expected, _countof(expected));
    ASSERT_STRNE(L"", expected);
    EXPECT_TRUE(LoadLanguageText(20558, nullptr, text, _countof(text)));
    EXPECT_STREQ(expected, text);
    FreeLibrary(library);
    EXPECT_FALSE(LoadLanguageText(20558, L"fallback", text, _countof(text)));
    EXPECT_STREQ(L"fallback", text);
}

// Two URLs an apply switches between, and what a reader under the dispatch lock saw.
const std::wstring kLongUrl = L"ws://" + std::wstring(200, L'a');
const std::wstring kShortUrl = L"ws://" + std::wstring(20, L'b');
volatile LONG g_stopReader, g_tornReads, g_reads;

DWORD WINAPI ReadUrlUnderLock(LPVOID)
{
    while (!g_stopReader) {
        wchar_t copy[512];
        EnterCriticalSection(&g_csDispatch);
        CopyText(copy, _countof(copy), g_szBaseURL);
        LeaveCriticalSection(&g_csDispatch);
        if (kLongUrl != copy && kShortUrl != copy)
            InterlockedIncrement(&g_tornReads);
        InterlockedIncrement(&g_reads);
    }
    return 0;
}

// The apply puts URL, user and password in under the dispatch lock, under which the login and
// receive threads read them: a reader never sees the start of one URL and the rest of another.
TEST_F(LoginTest, ApplyWritesTheLoginTextsUnderTheDispatchLock)
{
    // A page with the controls the apply reads.
    HWND page = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, page);
    for (int id : {IDC_EDIT_URL, IDC_EDIT_USER, IDC_EDIT_PASSWORD})
        CreateWindowExW(0, L"EDIT", L"", WS_CHILD | ES_AUTOHSCROLL, 0, 0, 100, 20, page,
                        reinterpret_cast<HMENU>((INT_PTR)id), nullptr, nullptr);
    CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, page,
                    reinterpret_cast<HMENU>((INT_PTR)IDC_COMBO_DEVICE), nullptr, nullptr);
    SetDlgItemTextW(page, IDC_EDIT_USER, L"Anna Test");
    SetDlgItemTextW(page, IDC_EDIT_PASSWORD, L"geheim");
    EnterCriticalSection(&g_csDispatch);
    CopyText(g_szBaseURL, 260, kLongUrl.c_str());
    LeaveCriticalSection(&g_csDispatch);
    g_hWndPage = page;
    g_stopReader = g_tornReads = g_reads = 0;
    HANDLE reader = CreateThread(nullptr, 0, ReadUrlUnderLock, nullptr, 0, nullptr);
    ASSERT_NE(nullptr, reader);
    for (int i = 0; i < 400; ++i) {
        SetDlgItemTextW(page, IDC_EDIT_URL, (i % 2 ? kLongUrl : kShortUrl).c_str());
        DoApplySettings(QOR_BUSMSG_APPLYALL);  // saves, never restarts
    }
    InterlockedExchange(&g_stopReader, 1);
    WaitForSingleObject(reader, 10000);
    CloseHandle(reader);
    g_hWndPage = nullptr;
    DestroyWindow(page);
    EXPECT_GT(g_reads, 0);
    EXPECT_EQ(0, g_tornReads) << "reads of a half-written URL in " << g_reads;
}


// Names with a quote, a backslash or letters beyond ASCII (user, display, SIP and device
// names) reach the PBX as they are: the user login, the application login (whose digest
// covers the display and SIP names) and the monitoring's start and end pass its checks.
TEST_F(LoginTest, NamesWithQuotesBackslashesAndNonAsciiLetters)
{
    const struct {
        const char* name;
        const wchar_t* user;
        const wchar_t* set;  // the PBX's names, JSON members
        const wchar_t* hw;
    } cases[] = {
        {"quote and backslash", L"Anna \"Q\" \\ Test",
         L"\"user\":\"Anna \\\"Q\\\" \\\\ Test\",\"dn\":\"Anna \\\"Q\\\" \\\\\",\"cn\":\"an\\\"na\\\\x\","
         L"\"sip\":\"si\\\"p\\\\\",\"devices\":[{\"hw\":\"phone \\\"1\\\" \\\\\",\"text\":\"Desk\"}]",
         L"phone \"1\" \\"},
        {"beyond ASCII", L"J\u00fcrgen M\u00fcller",
         L"\"user\":\"J\\u00fcrgen M\\u00fcller\",\"dn\":\"J\\u00fcrgen \\u03a9\",\"cn\":\"j\\u00fcrgen\","
         L"\"sip\":\"j\\u00fc.\\u5f20\",\"devices\":[{\"hw\":\"Telefon-\\u00fc\"}]",
         L"Telefon-\u00fc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CInnovaphoneVars* user = &InnovaphoneVarsUser;
        wcscpy(user->m_szUser, c.user);
        user->m_szSession[0] = user->m_szExSession[0] = L'\0';
        wchar_t control[1024];
        FormatW(control, _countof(control), L"\"reset\":true,\"set\":{%s}", c.set);
        ASSERT_TRUE(Control(control));
        m_logStart = testing_support::ReadFileBytes(PbxLogPath()).size();
        ASSERT_TRUE(RunLogin());
        EXPECT_TRUE(InnovaphoneVarsApp.m_bLogin);
        EXPECT_EQ(std::vector<int>{1}, ResponseLogins(L"user"));
        EXPECT_EQ(std::vector<int>{1}, Checks(L"AppLogin"));
        EXPECT_EQ(std::vector<int>{1}, Checks(L"UserInitialize"));
        ASSERT_EQ(1u, g_RccDevices.size());
        EXPECT_STREQ(c.hw, g_RccDevices[0].m_szDeviceName);
        EXPECT_NE(0u, g_RccDevices[0].m_dwUserHandle);
        CloseConnections();
        EXPECT_EQ(std::vector<int>{1}, Checks(L"UserEnd"));
        EXPECT_TRUE(Violations().empty()) << testing::PrintToString(Violations());
        // The trace of the requests shows the text as it is: the info object carries the cn
        // as the PBX's own text, which goes on the wire in UTF-8.
        std::wstring cn = c.name == std::string("beyond ASCII") ? L"\"cn\":\"j\u00fcrgen\"" : L"\"cn\":\"an\\\"na\\\\x\"";
        size_t traced = 0;
        for (const auto& t : LogTexts()) {
            if (t.find(L"Func.SendBuffer.Info.App -->: ") != std::wstring::npos &&
                t.find(L"\"mt\":\"AppLogin\"") != std::wstring::npos)
                traced += t.find(cn) != std::wstring::npos;
            EXPECT_EQ(std::wstring::npos, t.find(L"\u00c3")) << "UTF-8 bytes one per character: " << testing::PrintToString(t);
        }
        EXPECT_EQ(1u, traced) << testing::PrintToString(cn);
        m_host.Clear();
    }
}

// The PBX's info object goes back as it came, whatever its size, and is left out when the
// PBX gave none (an empty object would change the application digest). One too long to keep
// whole is not sent cut: the application login is not sent, and the log says why.
TEST_F(LoginTest, InfoObjectGoesBackWholeOrNotAtAll)
{
    const struct {
        const char* name;
        const wchar_t* set;
        bool sent;
        bool info;  // the AppLogin carries "info"
    } cases[] = {
        {"about 1,500 characters", L"\"info_size\":1500", true, true},
        {"none", L"\"info\":null", true, false},
        {"longer than its buffer", L"\"info_size\":2500", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InnovaphoneVarsUser.m_szSession[0] = InnovaphoneVarsUser.m_szExSession[0] = L'\0';
        wchar_t control[256];
        FormatW(control, _countof(control), L"\"reset\":true,\"set\":{%s}", c.set);
        ASSERT_TRUE(Control(control));
        m_logStart = testing_support::ReadFileBytes(PbxLogPath()).size();
        m_host.Clear();
        if (c.sent) {
            // Without an info object the PBX names no cn for the monitoring, which it then
            // refuses (and the login tries again): the case ends at the application login.
            ASSERT_TRUE(StartLoginThread());
            for (DWORD start = GetTickCount(); !InnovaphoneVarsApp.m_bLogin && GetTickCount() - start < 30000;)
                testing_support::PumpFor(50);
            EXPECT_TRUE(InnovaphoneVarsApp.m_bLogin);
            EXPECT_EQ(std::vector<int>{1}, Checks(L"AppLogin"));
            std::wstring raw = LastRaw(L"AppLogin");
            EXPECT_EQ(c.info, raw.find(L"\"info\"") != std::wstring::npos) << testing::PrintToString(raw);
            if (c.info) {
                EXPECT_NE(std::wstring::npos, raw.find(std::wstring(1400, L'f'))) << "the whole object";
            }
        } else {
            ASSERT_TRUE(StartLoginThread());
            DWORD start = GetTickCount();
            while (!CountLogs(L"Func.AppLogin.Error.Request not sent") && GetTickCount() - start < 30000)
                testing_support::PumpFor(50);
            EXPECT_EQ(1u, CountLogs(L"Func.AppLogin.Error.Request not sent: the PBX's \"info\" object does not fit"));
            EXPECT_FALSE(InnovaphoneVarsApp.m_bLogin);
            EXPECT_TRUE(Checks(L"AppLogin").empty()) << "nothing cut goes out";
        }
        EXPECT_TRUE(Violations().empty()) << testing::PrintToString(Violations());
        CloseConnections();
    }
}

// A device list that the PBX sends while monitoring runs leaves the monitoring as it is: the
// device's calls still arrive, and the stop still ends its monitoring.
TEST_F(LoginTest, DeviceListDuringMonitoringKeepsTheMonitoring)
{
    ASSERT_TRUE(RunLogin());
    ExpectMonitoring();
    m_host.Clear();
    ASSERT_TRUE(Control(L"", L"{\"to\":\"app\",\"send\":{\"mt\":\"DevicesResult\",\"api\":\"RCC\",\"devices\":"
                             L"[{\"hw\":\"phone-1\",\"text\":\"Desk phone\"}]}},{\"to\":\"app\",\"ring\":\"+4930123456\"}"));
    DWORD start = GetTickCount();
    while (m_host.OfType(QOR_BUSMSG_CALLSTATE).empty() && GetTickCount() - start < 5000)
        testing_support::PumpFor(20);
    EXPECT_EQ(1u, m_host.OfType(QOR_BUSMSG_CALLSTATE).size()) << "the ringing call of the monitored device";
    EXPECT_EQ(0u, CountLogs(L"CallInfo for unknown device"));
    CloseConnections();
    EXPECT_EQ(std::vector<int>{1}, Checks(L"UserEnd"));
    EXPECT_TRUE(Violations().empty()) << testing::PrintToString(Violations());
}

// A fresh start of the login is a fresh login: the failures of a login that was stopped do not
// count towards the bound of the next one.
TEST_F(LoginTest, FreshStartRetriesAsAFreshLogin)
{
    g_dwLoginRetryWait = 300;
    ASSERT_TRUE(Control(L"", L"{\"away\":12.0}", false));
    testing_support::PumpFor(300);
    CloseWebSocket(&m_control, TRUE);
    ASSERT_TRUE(StartLoginThread());
    DWORD start = GetTickCount();
    while (g_dwLoginLoopCount < 3 && GetTickCount() - start < 20000)
        testing_support::PumpFor(20);
    ASSERT_GE(g_dwLoginLoopCount, 3) << "failed a few times while the PBX was away";
    // As after a login that failed nearly as often as it may.
    InterlockedExchange(&g_dwLoginLoopCount, kLoginLoopBound - 1);
    StopLoginThreads();
    CloseWebSocket(&InnovaphoneVarsUser, TRUE);
    CloseWebSocket(&InnovaphoneVarsApp, TRUE);
    m_host.Clear();
    ASSERT_TRUE(StartLoginThread());
    start = GetTickCount();
    while (CountLogs(L"Func.InitThread.Warning.PBX not reached") < 3 && LoginThreadRunning() &&
           GetTickCount() - start < 20000)
        testing_support::PumpFor(20);
    EXPECT_TRUE(LoginThreadRunning()) << "the earlier login's failures ended the fresh one";
    EXPECT_EQ(0u, CountLogs(L"Func.InitThread.Error.UserInitializeResult failed"));
    ASSERT_TRUE(WaitLoginEnd(60000));
    EXPECT_TRUE(InnovaphoneVarsApp.m_bLogin) << "logged in once the PBX was back";
    ExpectMonitoring();
    if (HasFailure())
        PrintLogs();
}

// Monitoring serves the user when the device that places calls (with none chosen, any
// device) has a handle; a device the PBX refuses to monitor is not the user's concern then.
// With none monitored the login stands (no Logout, no second login, no second question for a
// second factor), the log says why, and monitoring is tried again with a growing pause.
TEST_F(LoginTest, MonitoringOfTheChosenDeviceKeepsTheLogin)
{
    const struct {
        const char* name;
        const wchar_t* set;       // the PBX's devices and refusals
        const wchar_t* chosen;    // g_szSelectedDevice
        const wchar_t* why;       // the reason logged while monitoring does not serve ("": none)
        const wchar_t* listLater; // a device list the PBX has from then on ("": none)
        std::vector<std::wstring> initialized;  // the hw names of the accepted UserInitialize
    } cases[] = {
        {"first device refused, the chosen one monitored",
         L"\"devices\":[{\"hw\":\"phone-1\"},{\"hw\":\"phone-2\"}],\"refuse_hw\":{\"phone-1\":1000}", L"phone-2", L"",
         L"", {L"phone-2"}},
        {"chosen device refused twice",
         L"\"devices\":[{\"hw\":\"phone-1\"},{\"hw\":\"phone-2\"}],\"refuse_hw\":{\"phone-1\":2}", L"phone-1",
         L"Logged in, but device phone-1 is not monitored", L"", {L"phone-2", L"phone-1"}},
        // The list lacks the stored device: its first device takes the place.
        {"stored device not listed, the first device refused twice",
         L"\"devices\":[{\"hw\":\"phone-1\"},{\"hw\":\"phone-2\"}],\"refuse_hw\":{\"phone-1\":2}", L"phone-9",
         L"Logged in, but device phone-1 is not monitored", L"", {L"phone-2", L"phone-1"}},
        {"no device listed at first", L"\"devices\":[]", L"", L"Logged in, but the PBX lists no device",
         L"\"devices\":[{\"hw\":\"phone-3\"}]", {L"phone-3"}},
    };
    g_dwMonitorRetryStart = 400;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wchar_t set[512];
        FormatW(set, _countof(set), L"\"reset\":true,\"set\":{%s}", c.set);
        ASSERT_TRUE(Control(set));
        m_logStart = testing_support::ReadFileBytes(PbxLogPath()).size();
        m_host.Clear();
        InnovaphoneVarsUser.m_szSession[0] = InnovaphoneVarsUser.m_szExSession[0] = L'\0';
        g_RccDevices.clear();
        CopyText(g_szSelectedDevice, _countof(g_szSelectedDevice), c.chosen);
        ASSERT_TRUE(StartLoginThread());
        if (*c.listLater) {
            DWORD start = GetTickCount();
            while (!CountLogs(c.why) && GetTickCount() - start < 30000)
                testing_support::PumpFor(20);
            ASSERT_NE(0u, CountLogs(c.why));
            wchar_t later[256];
            FormatW(later, _countof(later), L"\"set\":{%s}", c.listLater);
            ASSERT_TRUE(Control(later));
        }
        ASSERT_TRUE(WaitLoginEnd(40000)) << "monitoring never served the user";
        EXPECT_TRUE(InnovaphoneVarsApp.m_bLogin);
        EXPECT_TRUE(MonitoringWorks(nullptr, 0));
        std::vector<std::wstring> initialized;
        size_t logouts = 0;
        for (const auto& r : Requests()) {
            logouts += r.mt == L"Logout";
            CJsonParserBase record, msg;
            wchar_t hw[64] = L"";
            if (r.mt == L"UserInitialize" && r.verified == 1 && record.Parse(r.raw.c_str()) &&
                msg.Parse(record.GetObjectText(L"msg"))) {
                msg.GetString(hw, _countof(hw), L"hw");
                initialized.push_back(hw);
            }
        }
        EXPECT_EQ(c.initialized, initialized) << "each device monitored once";
        EXPECT_EQ(0u, logouts) << "logged out while logged in";
        EXPECT_EQ(std::vector<int>{1}, ResponseLogins(L"user")) << "one login";
        if (*c.why) {
            EXPECT_EQ(1u, CountLogs(L"Func.InitThread.Error.UserInitializeResult failed"));
            EXPECT_GE(CountLogs(c.why), 1u);
        } else {
            EXPECT_EQ(0u, CountLogs(L"Func.InitThread.Error.UserInitializeResult failed"));
            EXPECT_EQ(0u, CountLogs(L"Logged in, but"));
        }
        // The pauses between the tries grow.
        std::vector<unsigned> pauses;
        for (const auto& t : LogTexts()) {
            size_t at = t.find(L"; monitoring again in ");
            if (at != std::wstring::npos)
                pauses.push_back((unsigned)_wtoi(t.c_str() + at + 22));
        }
        for (size_t i = 0; i < pauses.size(); ++i)
            EXPECT_EQ(400u << i, pauses[i]) << i;
        EXPECT_TRUE(Violations().empty()) << testing::PrintToString(Violations());
        if (HasFailure())
            PrintLogs();
        CloseConnections();
    }
    g_szSelectedDevice[0] = L'\0';
}

// A call from the chosen device goes out only with the device's monitoring handle: without
// one the PBX would be sent "user":0, which it refuses; the log says why instead.
TEST_F(LoginTest, MakeCallOnlyFromAMonitoredDevice)
{
    ASSERT_TRUE(Control(L"\"reset\":true,\"set\":{\"devices\":[{\"hw\":\"phone-1\"},{\"hw\":\"phone-2\"}],"
                        L"\"refuse_hw\":{\"phone-2\":1000}}"));
    wcscpy(g_szSelectedDevice, L"phone-1");
    ASSERT_TRUE(RunLogin());
    ASSERT_TRUE(MonitoringWorks(nullptr, 0));
    const struct {
        const wchar_t* device;
        bool sent;
    } cases[] = {
        {L"phone-2", false},
        {L"phone-1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.device)));
        wcscpy(g_szSelectedDevice, c.device);
        m_logStart = testing_support::ReadFileBytes(PbxLogPath()).size();
        m_host.Clear();
        DoMakeCall(L"+4930123456");
        testing_support::PumpFor(300);
        EXPECT_EQ(c.sent ? std::vector<int>{1} : std::vector<int>{}, Checks(L"UserCall"));
        EXPECT_EQ(c.sent ? 0u : 1u, CountLogs(L"Func.DoMakeCall.Abort.Device phone-2 is not monitored"));
    }
    CloseConnections();
    g_szSelectedDevice[0] = L'\0';
}

// An apply keeps the PBX session unless it changes what the session belongs to: the PBX, the
// user or the password. A changed user also takes the old user's password out of the
// Credential Manager.
TEST_F(LoginTest, ApplyDropsTheSessionOnlyWithAnotherLogin)
{
    const wchar_t kUser[] = L"Anna Apply";
    const wchar_t kOther[] = L"Otto Apply";
    HWND page = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, page);
    for (int id : {IDC_EDIT_URL, IDC_EDIT_USER, IDC_EDIT_PASSWORD})
        CreateWindowExW(0, L"EDIT", L"", WS_CHILD | ES_AUTOHSCROLL, 0, 0, 100, 20, page,
                        reinterpret_cast<HMENU>((INT_PTR)id), nullptr, nullptr);
    HWND box = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, page,
                               reinterpret_cast<HMENU>((INT_PTR)IDC_COMBO_DEVICE), nullptr, nullptr);
    std::wstring url = g_szBaseURL;
    const struct {
        const char* name;
        const wchar_t* url;
        const wchar_t* user;
        const wchar_t* password;
        int device;  // selection in the box
        bool kept;
    } cases[] = {
        {"nothing changed", url.c_str(), kUser, L"geheim", 0, true},
        {"another device", url.c_str(), kUser, L"geheim", 1, true},
        {"another URL", L"ws://127.0.0.1:1", kUser, L"geheim", 0, false},
        {"another password", url.c_str(), kUser, L"neu", 0, false},
        {"the user's name in other letter case", url.c_str(), L"anna apply", L"geheim", 0, true},
        {"another user", url.c_str(), kOther, L"geheim", 0, false},
    };
    g_RccDevices.clear();
    for (const wchar_t* hw : {L"phone-1", L"phone-2"}) {
        tag_rcc_device d = {};
        wcscpy(d.m_szDeviceName, hw);
        wcscpy(d.m_szHumanRedeableName, hw);
        g_RccDevices.push_back(d);
        SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(hw));
    }
    g_hWndPage = page;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnterCriticalSection(&g_csDispatch);
        CopyText(g_szBaseURL, 260, url.c_str());
        wcscpy(InnovaphoneVarsUser.m_szUser, kUser);
        wcscpy(InnovaphoneVarsUser.m_szPassword, L"geheim");
        wcscpy(InnovaphoneVarsUser.m_szSession, L"session-id");
        wcscpy(InnovaphoneVarsUser.m_szExSession, L"{\"usr\":\"AB\",\"pwd\":\"CD\"}");
        wcscpy(g_szSessionNonce, L"0123456789abcdef");
        LeaveCriticalSection(&g_csDispatch);
        DeleteCredential(L"PLUGINTELEPHONYORKANE", kOther, L"Password");
        ASSERT_TRUE(WriteCredential(L"PLUGINTELEPHONYORKANE", kUser, L"Password", L"geheim"));
        SetDlgItemTextW(page, IDC_EDIT_URL, c.url);
        SetDlgItemTextW(page, IDC_EDIT_USER, c.user);
        SetDlgItemTextW(page, IDC_EDIT_PASSWORD, c.password);
        SendMessageW(box, CB_SETCURSEL, c.device, 0);
        DoApplySettings(QOR_BUSMSG_APPLYALL);  // saves, never restarts
        EXPECT_EQ(c.kept, !wcscmp(L"session-id", InnovaphoneVarsUser.m_szSession));
        EXPECT_EQ(c.kept, !wcscmp(L"{\"usr\":\"AB\",\"pwd\":\"CD\"}", InnovaphoneVarsUser.m_szExSession));
        EXPECT_EQ(c.kept, !wcscmp(L"0123456789abcdef", g_szSessionNonce));
        EXPECT_EQ(c.device ? L"phone-2" : L"phone-1", std::wstring(g_szSelectedDevice));
        bool otherUser = c.user == kOther;
        EXPECT_STREQ(otherUser ? L"" : c.password, ReadCredential(L"PLUGINTELEPHONYORKANE", kUser, L"Password"))
            << "the old user's password";
        if (otherUser) {
            EXPECT_STREQ(L"geheim", ReadCredential(L"PLUGINTELEPHONYORKANE", kOther, L"Password"));
        }
    }
    g_hWndPage = nullptr;
    DestroyWindow(page);
    for (const wchar_t* user : {kUser, kOther})
        for (const wchar_t* entry : {L"Password", L"Session", L"ExSession", L"SessionNonce"})
            DeleteCredential(L"PLUGINTELEPHONYORKANE", user, entry);
    wcscpy(InnovaphoneVarsUser.m_szUser, L"Anna Test");
    g_RccDevices.clear();
    g_szSelectedDevice[0] = L'\0';
}

// A second request for a second factor shows the dialog: while the first one is open it stays
// the one dialog, and one that arrives while the first dialog's thread is ending (its dialog
// just closed, or its close on the way) shows a new one.
TEST_F(LoginTest, TwoFactorRequestWhileTheDialogEnds)
{
    enum Close { kOpen, kByUser, kByLogin };
    const struct {
        const char* name;
        Close close;
    } cases[] = {
        {"previous dialog open", kOpen},
        {"previous dialog just closed", kByUser},
        // The login closes the dialog (its command posted) and the request comes before the
        // dialog's thread has taken the command.
        {"previous dialog being closed", kByLogin},
    };
    // The dialog shown next: a closed one has cleared g_hWndConfirm already.
    auto waitVisible = [] {
        DWORD start = GetTickCount();
        for (;;) {
            HWND window = g_hWndConfirm;
            if (window && IsWindowVisible(window))
                return window;
            if (GetTickCount() - start >= 10000)
                return (HWND) nullptr;
            testing_support::PumpFor(20);
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // As while a login runs: the stop of the test before ended every wait.
        ResetEvent(g_hStopWaits);
        EnterCriticalSection(&g_csDispatch);
        OnAuthorize();
        LeaveCriticalSection(&g_csDispatch);
        HWND first = waitVisible();
        ASSERT_NE(nullptr, first);
        // The user presses OK: the dialog closes at once, and its thread ends shortly after.
        if (c.close == kByUser) {
            SendMessageW(GetDlgItem(first, IDOK), BM_CLICK, 0, 0);
            ASSERT_EQ(nullptr, g_hWndConfirm);
        }
        // The dialog's thread is held while the login's close is under way, so that the
        // command waits in its queue.
        HANDLE closer = nullptr;
        HANDLE dialogThread = g_hConfirmThread;
        std::function<void()> closeByLogin = [] { CloseConfirmDialog(); };
        if (c.close == kByLogin) {
            ASSERT_NE((DWORD)-1, SuspendThread(dialogThread));
            closer = CreateThread(nullptr, 0, RunFunction, &closeByLogin, 0, nullptr);
            DWORD start = GetTickCount();
            while (g_hWndConfirm && GetTickCount() - start < 5000)
                Sleep(10);
            ASSERT_EQ(nullptr, g_hWndConfirm) << "the close did not come";
        }
        EnterCriticalSection(&g_csDispatch);
        OnAuthorize();
        LeaveCriticalSection(&g_csDispatch);
        if (closer) {
            ResumeThread(dialogThread);
            WaitForSingleObject(closer, 5000);
            CloseHandle(closer);
        }
        if (c.close != kOpen) {
            HWND second = waitVisible();
            EXPECT_NE(nullptr, second) << "no dialog for the second request";
        } else {
            testing_support::PumpFor(300);
            EXPECT_EQ(first, g_hWndConfirm) << "one dialog at a time";
            EXPECT_TRUE(IsWindowVisible(first));
        }
        StopConfirmThread(5000);
        EXPECT_EQ(nullptr, g_hConfirmThread);
        EXPECT_EQ(nullptr, g_hWndConfirm);
    }
}

// A PBX that answers every request seconds late (overloaded, or behind a slow link) still
// gets the login: each answer the login thread waits for has its time. A call action on the
// host's GUI thread still waits only briefly.
TEST_F(LoginTest, SlowPbxGetsTheLoginWhileCallActionsStayShort)
{
    ASSERT_TRUE(Control(L"\"set\":{\"answer_after\":5.0}"));
    CloseWebSocket(&m_control, TRUE);
    ASSERT_TRUE(RunLogin(150000));
    EXPECT_TRUE(InnovaphoneVarsApp.m_bLogin);
    ExpectMonitoring();
    EXPECT_EQ(std::vector<int>{1}, ResponseLogins(L"user"));
    EXPECT_EQ(1, g_dwLoginLoopCount) << "no stored session counts one failure, nothing else does";
    EXPECT_TRUE(Violations().empty()) << testing::PrintToString(Violations());
    // The PBX answers the call 5 s late: the GUI thread does not wait for it.
    ULONGLONG start = GetTickCount64();
    DoMakeCall(L"+4930123456");
    ULONGLONG held = GetTickCount64() - start;
    EXPECT_LT(held, 2500u) << "the GUI thread waited for a slow PBX";
    EXPECT_EQ(std::vector<int>{1}, Checks(L"UserCall"));
    if (HasFailure())
        PrintLogs();
}

// The stop gives up on a login thread that waits in a handshake the PBX answers late (a stop
// cannot wait for WinHTTP). When the handshake returns, the thread keeps nothing of it: no
// websocket or handle in the shared connection, no receive thread; the PBX sees the connection
// opened and dropped again. Otherwise a switched-off plug-in would hold a live connection, and
// the next login (a corrected URL, say) would talk on this one.
TEST_F(LoginTest, StopGaveUpInTheHandshakeThreadPublishesNothing)
{
    g_dwLoginStopWait = 300;
    ASSERT_TRUE(Control(L"\"set\":{\"handshake_delay\":3}"));
    ASSERT_TRUE(StartLoginThread());
    HANDLE old = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), g_hInitThread, GetCurrentProcess(), &old, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    // Well inside the user connection's handshake.
    testing_support::PumpFor(700);
    StopLoginThreads();
    EXPECT_EQ(1u, CountLogs(L"Login thread did not stop")) << "the stop gave up on the thread in the handshake";
    EXPECT_TRUE(WaitForThreadEnd(old, 15000)) << "the thread ends once its handshake returns";
    CloseHandle(old);
    testing_support::PumpFor(100);
    for (CInnovaphoneVars* conn : {&InnovaphoneVarsUser, &InnovaphoneVarsApp}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(conn->m_szSection)));
        EXPECT_EQ(nullptr, conn->m_hWebSocketHandle);
        EXPECT_EQ(nullptr, conn->m_hMonitorThread) << "a receive thread started after the stop";
        EXPECT_EQ(nullptr, conn->m_hConnectionHandle);
        EXPECT_EQ(nullptr, conn->m_hSessionHandle);
    }
    // The PBX took the connection when it answered, and lost it again at once.
    auto events = [&](const char* event) {
        std::vector<BYTE> bytes = testing_support::ReadFileBytes(PbxLogPath());
        std::string all(bytes.begin() + (std::min)(m_logStart, bytes.size()), bytes.end());
        size_t n = 0;
        for (size_t at = 0; (at = all.find(event, at)) != std::string::npos; ++at)
            ++n;
        return n;
    };
    DWORD start = GetTickCount();
    while (events("\"event\": \"closed\"") < 1 && GetTickCount() - start < 5000)
        testing_support::PumpFor(20);
    EXPECT_EQ(1u, events("\"event\": \"open\""));
    EXPECT_EQ(1u, events("\"event\": \"closed\"")) << "the late connection was left open";
    EXPECT_EQ(1u, CountLogs(L"Func.CreateWebsocket.Warning.User opened after the stop, closed again"));
    ASSERT_TRUE(Control(L"\"set\":{\"handshake_delay\":0}"));
    if (HasFailure())
        PrintLogs();
}

}  // namespace

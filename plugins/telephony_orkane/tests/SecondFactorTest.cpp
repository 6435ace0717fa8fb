// The wait for a second factor and its confirmation dialog, against the fake PBX: what a lost
// connection does to the held login, and what the dialog thread of a stopped run may no longer
// touch once the next run's dialog is open.
#include <gtest/gtest.h>

#include <vector>

#include "plugins/telephony_orkane/ConfirmDialog.h"
#include "plugins/telephony_orkane/Login.h"
#include "plugins/telephony_orkane/PbxWebsocket.h"
#include "plugins/telephony_orkane/TelephonySeams.h"
#include "plugins/telephony_orkane/tests/LoginTestFixture.h"
#include "plugins/telephony_orkane/tests/OrkaneTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using orkane_test::g_questions;
using orkane_test::HoldPoint;
using orkane_test::OpenBoxesOfProcess;
using orkane_test::PbxLogPath;
using orkane_test::WaitEntered;

// The login tests' fixture, as a suite of its own.
class SecondFactorTest : public orkane_test::LoginTest {};

// The PBX holds the user login for a second factor and confirms it 5 s after the login; a
// connection is lost meanwhile. The idle application connection's loss (a proxy's or
// firewall's idle timeout) ends nothing: the login completes in the same attempt, with the
// application connection opened anew. The user connection's loss, with no login result, is a
// failed attempt, tried again; neither is a refusal, and nobody is asked whether to retry.
TEST_F(SecondFactorTest, TwoFactorWaitOutlivesALostConnection)
{
    const struct {
        const char* name;
        const wchar_t* drop;  // the connection the PBX drops
        size_t userLogins;    // password logins until the login stands
    } cases[] = {
        {"application connection lost", L"{\"to\":\"app-opened\",\"drop\":true}", 1},
        {"user connection lost", L"{\"to\":\"user\",\"drop\":true}", 2},
    };
    // With the language strings a refusal asks (and the seam records) the question.
    LoadLanguageLibrary();
    g_dwDisconnectWait = 500;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Control(L"\"reset\":true,\"set\":{\"two_factor\":{\"mode\":\"confirm\",\"delay\":5}}"));
        m_logStart = testing_support::ReadFileBytes(PbxLogPath()).size();
        m_host.Clear();
        g_questions.clear();
        InnovaphoneVarsUser.m_szSession[0] = InnovaphoneVarsUser.m_szExSession[0] = L'\0';
        g_RccDevices.clear();
        ASSERT_TRUE(StartLoginThread());
        // The PBX holds the login: the dialog is up.
        ASSERT_TRUE(testing_support::WaitFor([] { return g_hWndConfirm && IsWindowVisible(g_hWndConfirm); }, 20000));
        ASSERT_TRUE(Control(L"", c.drop));
        bool monitoring = WaitMonitoring(60000);
        EXPECT_TRUE(monitoring) << "not logged in after the loss";
        EXPECT_TRUE(g_questions.empty()) << "asked: " << testing::PrintToString(g_questions.front().text);
        EXPECT_EQ(0u, CountLogs(L"Func.UserLogin.Abort.Result 2")) << "counted as a refusal";
        EXPECT_EQ(c.userLogins, ResponseLogins(L"user").size());
        if (c.userLogins == 1) {
            EXPECT_EQ(1u, CountLogs(L"Func.InitThread.Warning.App connection lost during the user login"));
            EXPECT_EQ(0u, CountLogs(L"Func.InitThread.Warning.Connection lost, logging in again"))
                << "the standing login started again";
        } else {
            EXPECT_EQ(1u, CountLogs(L"Func.UserLogin.Abort.Result 1")) << "the lost attempt failed";
        }
        if (monitoring)
            ExpectMonitoring();
        EXPECT_TRUE(Violations().empty()) << testing::PrintToString(Violations());
        if (HasFailure())
            PrintLogs();
        CloseConnections();
    }
}

// The seams that hold the dialog thread of a stopped run: before it creates its dialog, as
// soon as its dialog has returned, and as its dialog takes the stop's OK.
using HeldBeforeDialog = HoldPoint<1>;
using HeldAfterDialog = HoldPoint<2>;
using HeldOkTaken = HoldPoint<3>;

// The confirmation's dialog thread of a run that a stop took (and gave up waiting for) ends
// while the next run's dialog is open, at the points where it could take what is now the next
// run's: its dialog returned (it then looks whether the handle is its own to close), its OK
// taken only after the next dialog is up (it then forgets its window), its dialog created only
// after the stop (it then looks whether it may still show one). Each time the next run keeps
// its thread handle, id and window, exactly one dialog is up, a further request for the second
// factor shows no second one, and the next run's close (the PBX confirmed) takes its dialog
// down.
TEST_F(SecondFactorTest, TwoFactorDialogOfAStoppedRunLeavesTheNextOneItsOwn)
{
    enum Hold { kAfterDialog, kOkTakenLate, kBeforeDialog };
    const struct {
        const char* name;
        Hold hold;
    } cases[] = {
        {"old dialog returned, its thread held", kAfterDialog},
        {"old dialog takes its OK late", kOkTakenLate},
        {"old dialog created after the stop", kBeforeDialog},
    };
    auto authorize = [] {
        EnterCriticalSection(&g_csDispatch);
        OnAuthorize();
        LeaveCriticalSection(&g_csDispatch);
    };
    auto visible = [] { return g_hWndConfirm && IsWindowVisible(g_hWndConfirm); };
    g_pfnBeforeConfirmDialog = HeldBeforeDialog::Hold;
    g_pfnAfterConfirmDialog = HeldAfterDialog::Hold;
    g_pfnConfirmOkTaken = HeldOkTaken::Hold;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // As while a login runs: the stop of the test before ended every wait.
        ResetEvent(g_hStopWaits);
        m_host.Clear();
        if (c.hold == kBeforeDialog)
            HeldBeforeDialog::Arm();
        authorize();
        HANDLE old = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), g_hConfirmThread, GetCurrentProcess(), &old, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS));
        if (c.hold == kBeforeDialog) {
            ASSERT_TRUE(WaitEntered(HeldBeforeDialog::s_entered)) << "the old thread before its dialog";
        } else {
            ASSERT_TRUE(testing_support::WaitFor(visible, 10000)) << "the old dialog";
            if (c.hold == kAfterDialog)
                HeldAfterDialog::Arm();
            else
                HeldOkTaken::Arm();  // the stop's OK is taken, and held before it is acted on
        }

        // The stop takes the old thread and gives up waiting for it.
        StopConfirmThread(300);
        if (c.hold == kAfterDialog) {
            ASSERT_TRUE(WaitEntered(HeldAfterDialog::s_entered)) << "the old dialog did not return";
        } else if (c.hold == kOkTakenLate) {
            ASSERT_TRUE(WaitEntered(HeldOkTaken::s_entered)) << "the old dialog did not take the OK";
        }
        EXPECT_EQ(nullptr, g_hConfirmThread);
        EXPECT_EQ(nullptr, g_hWndConfirm);

        // The next run's dialog.
        authorize();
        ASSERT_TRUE(testing_support::WaitFor(visible, 10000)) << "the next dialog";
        HANDLE nextHandle = g_hConfirmThread;
        DWORD nextId = g_dwConfirmThreadId;
        HWND next = g_hWndConfirm;
        ASSERT_NE(nullptr, nextHandle);
        ASSERT_NE(GetThreadId(old), nextId);

        // The old thread goes on, and ends.
        HeldBeforeDialog::Release();
        HeldAfterDialog::Release();
        HeldOkTaken::Release();
        EXPECT_TRUE(WaitForThreadEnd(old, 5000)) << "the old thread did not end";
        CloseHandle(old);
        testing_support::PumpFor(200);
        EXPECT_EQ(nextHandle, g_hConfirmThread) << "the next thread's handle was taken";
        EXPECT_EQ(nextId, g_dwConfirmThreadId);
        EXPECT_EQ(next, g_hWndConfirm) << "the next dialog was forgotten";
        EXPECT_TRUE(IsWindowVisible(next));
        EXPECT_EQ(1u, OpenBoxesOfProcess()) << "the old thread's dialog is up too";

        // A further request keeps the one dialog.
        authorize();
        testing_support::PumpFor(300);
        EXPECT_EQ(1u, OpenBoxesOfProcess()) << "a second dialog for the further request";
        EXPECT_EQ(nextHandle, g_hConfirmThread);

        // The PBX confirms: the login closes the dialog, and none is left up.
        CloseConfirmDialog();
        EXPECT_TRUE(testing_support::WaitFor([&] { return !IsWindow(next) || !IsWindowVisible(next); }, 5000))
            << "the next dialog stayed up";
        StopConfirmThread(5000);
        testing_support::PumpFor(200);
        EXPECT_EQ(0u, OpenBoxesOfProcess());
        EXPECT_EQ(nullptr, g_hConfirmThread);
        if (HasFailure())
            PrintLogs();
    }
    HeldBeforeDialog::Release();
    HeldAfterDialog::Release();
    HeldOkTaken::Release();
    g_pfnBeforeConfirmDialog = [] {};
    g_pfnAfterConfirmDialog = [] {};
    g_pfnConfirmOkTaken = [] {};
}

}  // namespace

// The end of monitoring within a stop's deadline, against the fake PBX that
// scripts/with-fake-pbx runs, on Windows' timer (WindowsTick): a wait there ends on a tick
// past the deadline, where Wine's exact waits end on it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bus/BusMessage.h"
#include "bus/BusTypes.h"
#include "bus/LogLine.h"
#include "foundation/Credentials.h"
#include "foundation/Format.h"
#include "foundation/Seams.h"
#include "foundation/TextUtils.h"
#include "plugins/telephony_orkane/CallControl.h"
#include "plugins/telephony_orkane/CallRecords.h"
#include "plugins/telephony_orkane/Login.h"
#include "plugins/telephony_orkane/ModuleObjects.h"
#include "plugins/telephony_orkane/PbxWebsocket.h"
#include "plugins/telephony_orkane/tests/OrkaneTestSupport.h"
#include "plugins/telephony_orkane/tests/WindowsTick.h"
#include "tests/hosts/RecordingWindow.h"
#include "tests/support/TestSupport.h"

namespace {

// This program's own PBX user: the Credential Manager entries of the session the PBX hands out
// are named by it, beside the other test programs' users in the same Wine prefix.
const wchar_t kUser[] = L"Mona Monitor";

int WINAPI NoMessageBox(HWND, LPCWSTR, LPCWSTR, UINT)
{
    return IDCANCEL;
}

std::string PbxLogSince(size_t mark)
{
    std::vector<BYTE> bytes = testing_support::ReadFileBytes(orkane_test::PbxLogPath());
    return mark < bytes.size() ? std::string(bytes.begin() + (ptrdiff_t)mark, bytes.end()) : std::string();
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class MonitorStopTest : public testing::Test {
protected:
    void SetUp() override
    {
        orkane_test::UseFakePbx(m_host.hwnd());
        if (HasFatalFailure())
            return;
        g_pfnMessageBoxW = NoMessageBox;
        wcscpy(InnovaphoneVarsUser.m_szUser, kUser);
        wcscpy(InnovaphoneVarsUser.m_szPassword, L"geheim");
        g_RccDevices.clear();
        g_szSelectedDevice[0] = L'\0';
    }
    void TearDown() override
    {
        StopLoginThreads();
        CloseWebSocket(&InnovaphoneVarsUser, TRUE);
        CloseWebSocket(&InnovaphoneVarsApp, TRUE);
        CloseWebSocket(&m_control, TRUE);
        g_pfnMessageBoxW = MessageBoxW;
        for (const wchar_t* entry : {L"Password", L"Session", L"ExSession", L"SessionNonce"})
            DeleteCredential(L"PLUGINTELEPHONYORKANE", kUser, entry);
        testing_support::PumpFor(50);
        g_hWndParent = nullptr;
    }
    // Steers the PBX ({"mt":"FakePbx",<members>}) and waits for the marker it sends back.
    bool Control(const wchar_t* members) { return orkane_test::SteerPbx(&m_control, members); }
    size_t MonitoredDevices()
    {
        EnterCriticalSection(&g_csDispatch);
        size_t n = 0;
        for (const tag_rcc_device& d : g_RccDevices)
            n += d.m_dwUserHandle != 0;
        LeaveCriticalSection(&g_csDispatch);
        return n;
    }
    size_t CountLogs(const wchar_t* part)
    {
        testing_support::PumpFor(20);
        size_t n = 0;
        for (const auto& m : m_host.OfType(QOR_BUSMSG_LOG))
            n += wcsstr(GetValueByKeyword(m.text.c_str(), L"Text"), part) != nullptr;
        return n;
    }

    testing_support::RecordingWindow m_host;
    CInnovaphoneVars m_control{L"Ctl"};
};

}  // namespace

// MonitorStop's own bound: a PBX that answers no UserEnd, four monitored devices, a deadline
// of 700 ms. The first device's wait takes the whole deadline (on Windows' timer it ends a few
// milliseconds past it), and monitoring of the others ends with the connection; a passed
// deadline must not become a further wait per device (a second each). (The plug-in's stop
// calls it once the login threads are stopped, whose stop event ends these waits at once;
// the bound holds without it, as here, where the login thread ended by itself.)
TEST_F(MonitorStopTest, NoAnswerEndsWithinTheStopsDeadline)
{
    ASSERT_TRUE(Control(L"\"reset\":true,\"set\":{\"user\":\"Mona Monitor\",\"devices\":[{\"hw\":\"phone-1\"},{\"hw\":\"phone-2\"},"
                        L"{\"hw\":\"phone-3\"},{\"hw\":\"phone-4\"}],\"silent\":[\"UserEnd\"]}"));
    ASSERT_TRUE(StartLoginThread());
    testing_support::WaitFor([this] { return !LoginThreadRunning() && MonitoredDevices() == 4; }, 30000);
    ASSERT_EQ(4u, MonitoredDevices());
    ASSERT_FALSE(LoginThreadRunning());
    const size_t mark = testing_support::ReadFileBytes(orkane_test::PbxLogPath()).size();
    m_host.Clear();

    constexpr DWORD kDeadline = 700;
    DWORD took = 0;
    {
        WindowsTick tick;
        const DWORD begun = WindowsTick::Now();
        MonitorStop(kDeadline);
        took = WindowsTick::Now() - begun;
    }
    std::printf("[   INFO   ] the stop of monitoring took %lu ms of the wait clock\n", (unsigned long)took);
    // One tick past the deadline at most: the last wait's end on the timer.
    EXPECT_GE(took, kDeadline);
    EXPECT_LE(took, kDeadline + 16);
    testing_support::PumpFor(300);
    EXPECT_EQ(1u, Count(PbxLogSince(mark), "\"mt\": \"UserEnd\"")) << "one UserEnd within the deadline";
    EXPECT_EQ(1u, CountLogs(L"Func.MonitorStop.Warning.No time left, monitoring ends with the connection"));
    EXPECT_EQ(0u, MonitoredDevices()) << "every handle is taken by the stop";
}

// The user ends the program while the PBX is gone, as a user would meet it: the real
// OrvixTelvane.exe from a copy of the installed layout, its telephony plug-in logged in to the
// fake PBX that scripts/with-fake-pbx starts; then the PBX freezes (TCP stays open, nothing is
// read or answered), turns into a black hole (connections reset, the reconnect's handshake
// never answered) or dies (connections reset, port closed), and another program sends the
// program-end message. Whatever the PBX does, the host is gone within a bound.
#include "tests/e2e/PbxControl.h"
#include "tests/support/HostProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstdio>

#include <string>
#include <vector>

using e2e::PbxControl;
using testing_support::HostProcess;
using testing_support::WaitFor;

namespace {

// The PBX user of this program's own (see e2e::SetUpTelephony).
const wchar_t kPbxUser[] = L"Dora Dead";

// From the program-end message to the host's process gone: the telephony plug-in's stop has
// one deadline of 0.7 s, the rest of the host's end takes a few hundred milliseconds (about
// 1.3 s in all with a frozen PBX; bench/ measures it against its goal). The bound leaves room
// for a machine loaded by parallel tests and still fails every wait on WinHTTP's own timeouts
// (a frozen PBX cost 70 s, a black hole 3 to 5.6 s) and every sum of the stop's own waits that
// the PBX makes long: a second per device whose monitoring ends, the login thread's wait for a
// handshake held (5 s).
constexpr DWORD kEndBound = 2500;
// The user's devices: each is monitored, and the stop ends each one's monitoring.
const wchar_t kDevices[] = L"[{\"hw\":\"phone-1\"},{\"hw\":\"phone-2\"},{\"hw\":\"phone-3\"},{\"hw\":\"phone-4\"}]";
constexpr size_t kDeviceCount = 4;

class DeadPbxEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pbx.ok()) << "run under scripts/with-fake-pbx";
        m_folder = testing_support::MakeTempFolder(L"e2e_dead_pbx");
        testing_support::CopyTree(testing_support::DistFolder(), m_folder);
        // Settings beside each module only, so that nothing of the user's own is read or left.
        SetEnvironmentVariableW(L"QorConfig", L"1");
        RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Orvix\\OrvixTelvane");
        ASSERT_TRUE(e2e::SetUpTelephony(m_pbx, m_folder, kPbxUser)) << "the fake PBX did not take this program's user";
    }
    void TearDown() override
    {
        m_host.End();
        e2e::ForgetCredentials(kPbxUser);
        SetEnvironmentVariableW(L"QorConfig", nullptr);
        testing_support::RemoveTree(m_folder);
    }

    PbxControl m_pbx;
    std::wstring m_folder;
    HostProcess m_host;
};

}  // namespace

TEST_F(DeadPbxEnd, HostIsGoneInBoundedTimeWhateverThePbxDoes)
{
    struct Behaviour {
        const wchar_t* name;
        const wchar_t* step;
        bool resets;         // the step resets the control socket too
        const wchar_t* sign; // the PBX's log line that tells the state has come
        DWORD settle;        // then this long for the plug-in to meet it (its reconnect, say)
        DWORD back;          // seconds until the PBX serves again
    } behaviours[] = {
        {L"frozen", L"{\"freeze\":true}", false, L"\"event\": \"frozen\"", 200, 0},
        // Long enough to hold the reconnect's handshake (up to 3 s after the drop) beyond its own
        // bound (5 s).
        {L"black hole", L"{\"black_hole\":10}", true, L"\"event\": \"swallowed\"", 200, 10},
        {L"dead", L"{\"die\":3}", true, L"\"event\": \"died\"", 500, 3},
    };
    for (const Behaviour& b : behaviours) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(b.name)));
        ASSERT_TRUE(m_pbx.Send(L"{\"mt\":\"FakePbx\",\"reset\":true,\"set\":{\"user\":" + e2e::JsonString(kPbxUser) +
                               L",\"devices\":" + kDevices + L"}}"));
        size_t from = m_pbx.LogLines().size();
        ASSERT_TRUE(m_host.Start(m_folder));
        // Logged in and monitoring every device.
        ASSERT_TRUE(WaitFor(
            [&] {
                return m_pbx.CountLines(from, {L"\"UserInitialize\"", L"\"verified\": true"}) == kDeviceCount &&
                       m_host.Window();
            },
            30000));
        Sleep(300);
        ASSERT_TRUE(m_pbx.Send(std::wstring(L"{\"mt\":\"FakePbx\",\"run\":[") + b.step + L"]}"));
        if (b.resets)
            m_pbx.Drop();
        ASSERT_TRUE(WaitFor([&] { return m_pbx.CountLines(from, {b.sign}) > 0; }, 15000)) << "no sign of the PBX's state";
        Sleep(b.settle);

        // Another program ends the host.
        const std::wstring end = L"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<data>\r\n"
                                 L" <value keyword=\"Type\">10</value>\r\n"
                                 L" <value keyword=\"Sender\">DEADPBXTEST</value>\r\n</data>\r\n";
        HWND host = m_host.Window();
        ASSERT_NE(nullptr, host);
        DWORD start = GetTickCount();
        DWORD_PTR result = 0;
        SendMessageTimeoutW(host, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(end.c_str()), SMTO_BLOCK, 20000, &result);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_host.handle(), 120000)) << "the host did not end";
        DWORD took = GetTickCount() - start;
        EXPECT_LT(took, kEndBound) << "the host ended after " << took << " ms";
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(m_host.handle(), &code);
        EXPECT_EQ(0u, code);
        std::printf("[   INFO   ] %ls: the host was gone %lu ms after the program-end message\n", b.name,
                    static_cast<unsigned long>(took));
        m_host.End();

        if (b.back) {
            ASSERT_TRUE(WaitFor([&] { return m_pbx.CountLines(from, {L"\"event\": \"back\""}) > 0; },
                                (b.back + 10) * 1000));
        }
    }
}

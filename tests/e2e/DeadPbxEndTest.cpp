// The user ends the program while the PBX is gone, as a user would meet it: the real
// OrvixTelvane.exe from a copy of the installed layout, its telephony plug-in logged in to the
// fake PBX that scripts/with-fake-pbx starts; then the PBX freezes (TCP stays open, nothing is
// read or answered), turns into a black hole (connections reset, the reconnect's handshake
// never answered) or dies (connections reset, port closed), and another program sends the
// program-end message. Whatever the PBX does, the host is gone within a bound.
#include "foundation/Credentials.h"
#include "tests/e2e/PbxControl.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <wincred.h>

#include <cstdio>

#include <string>
#include <vector>

using e2e::PbxControl;

namespace {

const wchar_t kPbxUser[] = L"Anna Test";
const wchar_t kPbxPassword[] = L"geheim";

// From the program-end message to the host's process gone: the telephony plug-in's stop has
// one deadline of 0.7 s, the rest of the host's end takes a few hundred milliseconds (about
// 1.3 s in all with a frozen PBX; bench/ measures it against its goal). The bound leaves room
// for a machine loaded by parallel tests and still fails every wait on WinHTTP's own timeouts
// (a frozen PBX cost 70 s, a black hole 3 to 5.6 s).
constexpr DWORD kEndBound = 2500;

void CopyTree(const std::wstring& from, const std::wstring& to)
{
    CreateDirectoryW(to.c_str(), nullptr);
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((from + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CopyTree(from + L"\\" + name, to + L"\\" + name);
        else
            CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE);
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

void ForgetCredentials()
{
    for (const wchar_t* entry : {L"Password", L"Session", L"ExSession", L"SessionNonce"})
        CredDeleteW((std::wstring(L"PLUGINTELEPHONYORKANE") + kPbxUser + entry).c_str(), CRED_TYPE_GENERIC, 0);
}

template <typename F>
bool WaitFor(F condition, DWORD milliseconds)
{
    DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > milliseconds)
            return false;
        Sleep(20);
    }
    return true;
}

// The PBX's log lines (from the given one on) that hold every part.
size_t PbxLines(const PbxControl& pbx, size_t from, std::initializer_list<const wchar_t*> parts)
{
    std::vector<std::wstring> lines = pbx.LogLines();
    size_t n = 0;
    for (size_t i = from; i < lines.size(); ++i) {
        bool all = true;
        for (const wchar_t* p : parts)
            all = all && lines[i].find(p) != std::wstring::npos;
        n += all;
    }
    return n;
}

class DeadPbxEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pbx.ok()) << "run under scripts/with-fake-pbx";
        m_folder = testing_support::MakeTempFolder(L"e2e_dead_pbx");
        CopyTree(testing_support::DistFolder(), m_folder);
        // Settings beside each module only, so that nothing of the user's own is read or left.
        SetEnvironmentVariableW(L"QorConfig", L"1");
        RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Orvix\\OrvixTelvane");
        std::wstring phone = m_folder + L"\\PluginTelephony\\PluginTelephonyOrkane.INI";
        WritePrivateProfileStringW(L"General", L"BaseURL", m_pbx.BaseUrl().c_str(), phone.c_str());
        WritePrivateProfileStringW(L"General", L"User", kPbxUser, phone.c_str());
        ForgetCredentials();
        WriteCredential(L"PLUGINTELEPHONYORKANE", kPbxUser, L"Password", kPbxPassword);
    }
    void TearDown() override
    {
        EndProcess();
        ForgetCredentials();
        SetEnvironmentVariableW(L"QorConfig", nullptr);
        testing_support::RemoveTree(m_folder);
    }

    bool StartHost()
    {
        std::wstring exe = m_folder + L"\\OrvixTelvane.exe";
        std::wstring command = L"\"" + exe + L"\"";
        STARTUPINFOW si = {sizeof(si)};
        return CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, m_folder.c_str(), &si,
                              &m_process) != FALSE;
    }
    HWND HostWindow() const
    {
        HWND window = nullptr;
        while ((window = FindWindowExW(nullptr, window, L"CorvallExpress", nullptr)) != nullptr) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == m_process.dwProcessId)
                return window;
        }
        return nullptr;
    }
    void EndProcess()
    {
        if (!m_process.hProcess)
            return;
        if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(m_process.hProcess, 99);
            WaitForSingleObject(m_process.hProcess, 10000);
        }
        CloseHandle(m_process.hProcess);
        CloseHandle(m_process.hThread);
        m_process = {};
    }

    PbxControl m_pbx;
    std::wstring m_folder;
    PROCESS_INFORMATION m_process = {};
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
        {L"black hole", L"{\"black_hole\":5}", true, L"\"event\": \"swallowed\"", 200, 5},
        {L"dead", L"{\"die\":3}", true, L"\"event\": \"died\"", 500, 3},
    };
    for (const Behaviour& b : behaviours) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(b.name)));
        ASSERT_TRUE(m_pbx.Send(L"{\"mt\":\"FakePbx\",\"reset\":true}"));
        size_t from = m_pbx.LogLines().size();
        ASSERT_TRUE(StartHost());
        // Logged in and monitoring.
        ASSERT_TRUE(WaitFor(
            [&] { return PbxLines(m_pbx, from, {L"\"UserInitialize\"", L"\"verified\": true"}) > 0 && HostWindow(); },
            30000));
        Sleep(300);
        ASSERT_TRUE(m_pbx.Send(std::wstring(L"{\"mt\":\"FakePbx\",\"run\":[") + b.step + L"]}"));
        if (b.resets)
            m_pbx.Drop();
        ASSERT_TRUE(WaitFor([&] { return PbxLines(m_pbx, from, {b.sign}) > 0; }, 15000)) << "no sign of the PBX's state";
        Sleep(b.settle);

        // Another program ends the host.
        const std::wstring end = L"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<data>\r\n"
                                 L" <value keyword=\"Type\">10</value>\r\n"
                                 L" <value keyword=\"Sender\">DEADPBXTEST</value>\r\n</data>\r\n";
        HWND host = HostWindow();
        ASSERT_NE(nullptr, host);
        DWORD start = GetTickCount();
        DWORD_PTR result = 0;
        SendMessageTimeoutW(host, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(end.c_str()), SMTO_BLOCK, 20000, &result);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_process.hProcess, 120000)) << "the host did not end";
        DWORD took = GetTickCount() - start;
        EXPECT_LT(took, kEndBound) << "the host ended after " << took << " ms";
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(m_process.hProcess, &code);
        EXPECT_EQ(0u, code);
        std::printf("[   INFO   ] %ls: the host was gone %lu ms after the program-end message\n", b.name,
                    static_cast<unsigned long>(took));
        EndProcess();

        if (b.back)
            ASSERT_TRUE(WaitFor([&] { return PbxLines(m_pbx, from, {L"\"event\": \"back\""}) > 0; },
                                (b.back + 10) * 1000));
    }
}

// The host as a service of Wine's service manager, end to end. The service is the test
// launcher (the host's own entry, with the account test answering "service account") in a
// dist-shaped folder of its own with the recording test plug-ins; the real OrvixTelvane.exe
// is used for its -I, -D and -U switches. The service name is fixed ("CorvallExpress"), so
// every case removes the service at its end, whatever happened.
#include "bus/BusTypes.h"
#include "foundation/ServiceTools.h"
#include "tests/hosts/HostileFlood.h"
#include "tests/plugins/TestPluginRecord.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using testing_support::CopyFolderFiles;
using testing_support::PluginCallLog;
using testing_support::WaitFor;

namespace {

const wchar_t kService[] = L"CorvallExpress";
const wchar_t* const kCategories[] = {L"PluginDebug", L"PluginSearch", L"PluginInfo",
                                      L"PluginSave",  L"PluginExtra",  L"PluginTelephony"};
// Every plug-in of the "main" test tree.
const wchar_t* const kPluginTags[] = {L"D", L"S0", L"S1", L"S2", L"S3", L"S4", L"S5", L"I", L"V", L"E", L"T"};


// Stops the service (bounded) and deletes it; ends a host process that is still there.
void RemoveTestService(DWORD processId)
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager) {
        SC_HANDLE service = OpenServiceW(manager, kService, SERVICE_ALL_ACCESS);
        if (service) {
            SERVICE_STATUS status = {};
            ControlService(service, SERVICE_CONTROL_STOP, &status);
            WaitFor([&] { return !QueryServiceStatus(service, &status) || status.dwCurrentState == SERVICE_STOPPED; },
                      10000, 100);
            DeleteService(service);
            CloseServiceHandle(service);
        }
        CloseServiceHandle(manager);
    }
    if (processId) {
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId);
        if (process) {
            if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process, 99);
                WaitForSingleObject(process, 10000);
            }
            CloseHandle(process);
        }
    }
    WaitFor([] { return !ServiceExists(kService); }, 5000, 100);
}

// Runs one program to its end; its exit code, or STILL_ACTIVE when it does not end in time.
DWORD RunProgram(const std::wstring& exe, const wchar_t* arguments, DWORD milliseconds = 60000)
{
    std::wstring command = L"\"" + exe + L"\" " + arguments;
    std::wstring folder = exe.substr(0, exe.rfind(L'\\'));
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi))
        return GetLastError();
    WaitForSingleObject(pi.hProcess, milliseconds);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(pi.hProcess, &code);
    if (code == STILL_ACTIVE) {
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, 10000);
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return code;
}

// The service's status as the manager keeps it (all zero when it cannot be read).
SERVICE_STATUS QueryTestService()
{
    SERVICE_STATUS status = {};
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceW(manager, kService, SERVICE_QUERY_STATUS) : nullptr;
    if (service)
        QueryServiceStatus(service, &status);
    if (service)
        CloseServiceHandle(service);
    if (manager)
        CloseServiceHandle(manager);
    return status;
}

// Starts the service as the host's start switch does.
bool StartTestService()
{
    return ControlServiceByName(0, kService, SC_MANAGER_ALL_ACCESS, SERVICE_ALL_ACCESS) == 1;
}

// Wine's service manager gives a starting service 10 s (Windows gives 30 s) to connect to it
// and to report its first state; past that it ends the process, the start call fails after
// those 10 s, and the service is STOPPED with the exit code it was created with,
// ERROR_SERVICE_NEVER_STARTED. A host that ends or crashes before its first report ends the
// start call at once instead, and one that reports is RUNNING: so a start call that took the
// whole deadline and left the service so is Wine's miss (on a busy machine), not the host's.
const char kWineStartDeadline[] =
    "Wine's service manager ended the service before its first report (its start deadline is 10 s)";
constexpr ULONGLONG kWineStartDeadlineMs = 10000;
bool WineMissedTheStart(ULONGLONG startCallMs)
{
    SERVICE_STATUS status = QueryTestService();
    return startCallMs + 100 >= kWineStartDeadlineMs && status.dwCurrentState == SERVICE_STOPPED &&
           status.dwWin32ExitCode == ERROR_SERVICE_NEVER_STARTED;
}

// Ends every process started from the folder's program files (a host the service manager
// lost track of).
void EndProcessesOf(const std::wstring& folder)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {sizeof(entry)};
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                     entry.th32ProcessID);
        if (!process)
            continue;
        wchar_t path[MAX_PATH] = L"";
        DWORD size = MAX_PATH;
        if (QueryFullProcessImageNameW(process, 0, path, &size) && size > folder.size() &&
            _wcsnicmp(path, folder.c_str(), folder.size()) == 0 && path[folder.size()] == L'\\') {
            TerminateProcess(process, 99);
            WaitForSingleObject(process, 10000);
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
}

// A thread's body: the std::function<void()> it is given.
DWORD WINAPI RunFunction(void* function)
{
    (*static_cast<std::function<void()>*>(function))();
    return 0;
}

// A state seen by polling, and how many plug-in calls had been recorded by then.
struct SeenState {
    DWORD state;
    LONG callsBefore;
};

class ServiceMode : public testing::Test {
protected:
    void SetUp() override
    {
        RemoveTestService(0);
        ASSERT_TRUE(m_log.ok());
        m_folder = testing_support::MakeTempFolder(L"servicemode");
        if (!m_folder.empty() && m_folder.back() == L'\\')
            m_folder.pop_back();
        // The real host beside the launcher, so that -D and -U act as the product does.
        CopyFileW((testing_support::DistFolder() + L"OrvixTelvane.exe").c_str(), RealExe().c_str(), FALSE);
        CopyFileW((testing_support::ProgramFolder() + L"ServiceLauncher.exe").c_str(), Launcher().c_str(), FALSE);
        CreateDirectoryW((m_folder + L"\\Resource").c_str(), nullptr);
        for (const wchar_t* language : {L"De", L"En"})
            CopyFolderFiles(testing_support::DistFolder() + L"Resource\\" + language,
                            m_folder + L"\\Resource\\" + language, L"*.DLL");
        std::wstring source = testing_support::ProgramFolder() + L"..\\testtree\\main";
        for (const wchar_t* category : kCategories)
            CopyFolderFiles(source + L"\\" + category, m_folder + L"\\" + category, L"*.dll");
        wchar_t name[256] = L"";
        GetEnvironmentVariableW(kTestRecordVariable, name, _countof(name));
        char utf8[512] = "";
        int bytes = WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8, sizeof(utf8), nullptr, nullptr);
        testing_support::WriteFileBytes(m_folder + L"\\ServiceLauncher.txt", utf8, bytes > 0 ? bytes - 1 : 0);
    }
    void TearDown() override
    {
        RemoveTestService(m_processId);
        // A host that a failed case left behind would keep the service from being deleted,
        // and every later case from installing it.
        EndProcessesOf(m_folder);
        WaitFor([] { return !ServiceExists(kService); }, 5000, 100);
        testing_support::RemoveTree(m_folder);
    }

    std::wstring RealExe() const { return m_folder + L"\\OrvixTelvane.exe"; }
    std::wstring Launcher() const { return m_folder + L"\\ServiceLauncher.exe"; }

    // The launcher as the service, installed as -I installs the host (demand start, so that
    // only the test starts it).
    void InstallLauncher()
    {
        ASSERT_EQ(1, InstallService(SERVICE_INTERACTIVE_PROCESS, kService, Launcher().c_str(), SERVICE_DEMAND_START,
                                    nullptr, L"Orvix Telvane host", L"Orvix Telvane"));
    }

    // Starts the service by `start` (true when the start call succeeded) and waits for RUNNING and for the plug-ins to be
    // initialised in the service's process. A start that Wine's service manager gave up on is
    // tried again (see WineMissedTheStart).
    void StartAndWaitRunning(const std::function<bool()>& start)
    {
        DWORD state = 0;
        size_t firstCall = 0;
        bool startCallOk = false;
        bool started = testing_support::RetryWhileWineMisses(3, kWineStartDeadline, [&] {
            firstCall = m_log.Calls().size();
            ULONGLONG before = GetTickCount64();
            startCallOk = start();
            ULONGLONG startCallMs = GetTickCount64() - before;
            WaitFor([&] {
                state = GetServiceState(kService);
                return state == SERVICE_RUNNING || state == SERVICE_STOPPED;
            }, 30000);
            return state != SERVICE_RUNNING && WineMissedTheStart(startCallMs);
        });
        ASSERT_TRUE(started) << kWineStartDeadline << " on every try";
        EXPECT_TRUE(startCallOk);
        ASSERT_EQ(DWORD(SERVICE_RUNNING), state);
        m_processId = GetServiceProcessId(kService);
        ASSERT_NE(0u, m_processId);
        // Only this start's calls: a process that Wine's manager ended may have recorded some.
        ASSERT_TRUE(WaitFor([&] {
            std::vector<TestPluginCall> calls = m_log.Calls();
            calls.erase(calls.begin(), calls.begin() + std::min(firstCall, calls.size()));
            return AllCalled(calls, L"AfterLoad");
        }, 30000, 100)) << "the service host did not initialise its plug-ins";
    }

    // True once every plug-in has recorded a call of that function.
    bool AllCalled(const std::vector<TestPluginCall>& calls, const wchar_t* function) const
    {
        for (const wchar_t* tag : kPluginTags) {
            bool found = false;
            for (const TestPluginCall& c : calls)
                found = found || (wcscmp(c.tag, tag) == 0 && wcscmp(c.function, function) == 0);
            if (!found)
                return false;
        }
        return true;
    }
    bool WaitForCalls(const wchar_t* function)
    {
        return WaitFor([&] { return AllCalled(m_log.Calls(), function); }, 30000, 100);
    }

    // The host window of a process (0 when it has none within the wait).
    HWND HostWindowOf(DWORD processId)
    {
        HWND found = nullptr;
        WaitFor([&] {
            for (HWND window = FindWindowExW(nullptr, nullptr, kService, nullptr); window;
                 window = FindWindowExW(nullptr, window, kService, nullptr)) {
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                if (owner == processId)
                    found = window;
            }
            return found != nullptr;
        }, 30000, 100);
        return found;
    }

    // How many bus messages of that type the plug-in has received.
    int BusCount(const wchar_t* tag, DWORD type) const
    {
        int n = 0;
        for (const TestPluginCall& c : m_log.Calls())
            n += wcscmp(c.tag, tag) == 0 && wcscmp(c.function, L"BusProcess") == 0 && c.type == type;
        return n;
    }

    // A menu command posted to the host reaches the plug-ins as a bus message after every
    // bus message the host posted before it: once it is seen, those have been seen too.
    bool FlushHostBus(HWND window)
    {
        int before = BusCount(L"S0", QOR_BUSMSG_MENUCOMMAND);
        PostMessageW(window, WM_COMMAND, 12345, 0);
        return WaitFor([&] { return BusCount(L"S0", QOR_BUSMSG_MENUCOMMAND) > before; }, 15000);
    }

    // Sends a control and returns the state the service reports right after.
    DWORD Control(DWORD control, BOOL* accepted = nullptr)
    {
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
        SC_HANDLE service = manager ? OpenServiceW(manager, kService, SERVICE_ALL_ACCESS) : nullptr;
        SERVICE_STATUS status = {};
        BOOL ok = service && ControlService(service, control, &status);
        if (accepted)
            *accepted = ok;
        if (service)
            CloseServiceHandle(service);
        if (manager)
            CloseServiceHandle(manager);
        return status.dwCurrentState;
    }

    // Polls the state until STOPPED; each change with the number of plug-in calls recorded
    // just before it was seen.
    std::vector<SeenState> PollUntilStopped()
    {
        std::vector<SeenState> seen;
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
        SC_HANDLE service = manager ? OpenServiceW(manager, kService, SERVICE_QUERY_STATUS) : nullptr;
        ULONGLONG end = GetTickCount64() + 30000;
        while (service && GetTickCount64() < end) {
            LONG calls = m_log.Calls().size();
            SERVICE_STATUS status = {};
            if (!QueryServiceStatus(service, &status))
                break;
            if (seen.empty() || seen.back().state != status.dwCurrentState)
                seen.push_back({status.dwCurrentState, calls});
            if (status.dwCurrentState == SERVICE_STOPPED)
                break;
            Sleep(10);
        }
        if (service)
            CloseServiceHandle(service);
        if (manager)
            CloseServiceHandle(manager);
        return seen;
    }

    // Starts the program (no arguments) with the test's folder as its current one, as the user
    // starts it; its process handle, or null when it did not start.
    HANDLE StartInFolder(const std::wstring& exe)
    {
        STARTUPINFOW si = {sizeof(si)};
        PROCESS_INFORMATION pi = {};
        std::wstring command = L"\"" + exe + L"\"";
        if (!CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, m_folder.c_str(), &si,
                            &pi))
            return nullptr;
        CloseHandle(pi.hThread);
        m_processId = pi.dwProcessId;
        return pi.hProcess;
    }

    // The host process's exit code once it has ended (STILL_ACTIVE when it does not end).
    DWORD WaitProcessEnd()
    {
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, m_processId);
        if (!process)
            return 0;  // already gone
        WaitForSingleObject(process, 30000);
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(process, &code);
        CloseHandle(process);
        return code;
    }

    PluginCallLog m_log{L"servicemode"};
    std::wstring m_folder;
    DWORD m_processId = 0;
};

// A stop, and the shutdown control of a system that ends, close every plug-in before STOPPED
// is reported: the service manager may end the process at any moment after it. The Telephony
// plug-in takes its time over its closing, as the real one does (held 2 s). Only the system
// sends the shutdown control (the manager refuses it from a program): the launcher hands the
// host a user-defined control as that one, on the dispatcher's thread. The control is sent,
// and the hold let go, from a thread of its own while the states are polled.
TEST_F(ServiceMode, StopAndShutdownCloseThePluginsBeforeStoppedIsReported)
{
    constexpr DWORD kShutdownStandIn = 141;
    constexpr DWORD kCloseHold = 2000;
    const std::string standIn = std::to_string(kShutdownStandIn);
    testing_support::WriteFileBytes(m_folder + L"\\ServiceLauncherShutdown.txt", standIn.data(),
                                    static_cast<DWORD>(standIn.size()));
    const std::wstring holdName = L"Local\\OrvixServiceCloseHold_" + std::to_wstring(GetCurrentProcessId());
    const std::wstring holdText = L"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<data>\r\n"
                                  L" <value keyword=\"Type\">17</value>\r\n"
                                  L" <value keyword=\"TestAction\">T:closehold:" + holdName + L"</value>\r\n</data>\r\n";
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, holdName.c_str());
    ASSERT_NE(nullptr, release);
    auto held = [&] {
        for (const TestPluginCall& call : m_log.Calls())
            if (wcscmp(call.tag, L"T") == 0 && wcscmp(call.function, L"CloseHeld") == 0)
                return call.type == 1;
        return false;
    };
    struct Case {
        const char* name;
        DWORD control;
    } cases[] = {{"stop", SERVICE_CONTROL_STOP}, {"shutdown", kShutdownStandIn}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.Clear();
        ResetEvent(release);
        ASSERT_NO_FATAL_FAILURE(InstallLauncher());
        // -D of the real host starts the installed service.
        ASSERT_NO_FATAL_FAILURE(StartAndWaitRunning([&] { return RunProgram(RealExe(), L"-D") == 0; }));
        ASSERT_FALSE(AllCalled(m_log.Calls(), L"BeforeClose"));
        HWND window = HostWindowOf(m_processId);
        ASSERT_NE(nullptr, window);
        DWORD_PTR result = 0;
        SendMessageTimeoutW(window, WM_SETTEXT, 1, reinterpret_cast<LPARAM>(holdText.c_str()), SMTO_BLOCK, 10000,
                            &result);

        // The control's handles stay open until the polling is done: under Wine, service
        // manager handles of one process that are open at the same time lose their validity
        // when one of them is closed.
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
        SC_HANDLE service = manager ? OpenServiceW(manager, kService, SERVICE_ALL_ACCESS) : nullptr;
        ASSERT_NE(nullptr, service);
        bool wasHeld = false;
        std::function<void()> send = [&] {
            SERVICE_STATUS status = {};
            ControlService(service, c.control, &status);
            wasHeld = WaitFor(held, 10000);
            Sleep(kCloseHold);
            SetEvent(release);
        };
        HANDLE sender = CreateThread(nullptr, 0, RunFunction, &send, 0, nullptr);
        ASSERT_NE(nullptr, sender);
        std::vector<SeenState> seen = PollUntilStopped();
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(sender, 30000));
        CloseHandle(sender);
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
        EXPECT_TRUE(wasHeld) << "the Telephony plug-in did not hold its closing";
        ASSERT_FALSE(seen.empty());
        ASSERT_EQ(DWORD(SERVICE_STOPPED), seen.back().state);
        // Nothing but STOP_PENDING on the way (RUNNING while the control was still on its way).
        for (size_t i = 0; i + 1 < seen.size(); ++i)
            EXPECT_TRUE(seen[i].state == SERVICE_STOP_PENDING || (i == 0 && seen[i].state == SERVICE_RUNNING))
                << i << ": " << seen[i].state;
        // Every plug-in had been closed before STOPPED could be seen.
        std::vector<TestPluginCall> calls = m_log.Calls();
        calls.resize(seen.back().callsBefore);
        EXPECT_TRUE(AllCalled(calls, L"BeforeClose"));
        EXPECT_EQ(0u, WaitProcessEnd());
        EXPECT_TRUE(ServiceExists(kService));
        RemoveTestService(m_processId);
        m_processId = 0;
    }
    CloseHandle(release);
}

// The service manager's stop while a session's end closes the plug-ins (the Search plug-in S0
// holds its closing until the stop has come) lets that closing finish, and the host window is
// still there for it: what the plug-ins still to close post during their closing is delivered
// (the Save plug-in's bus messages to each category closed after it, the Extra plug-in's log
// lines to the trace plug-in). Every plug-in is closed once, the trace plug-in last, before
// STOPPED.
TEST_F(ServiceMode, StopWhileTheSessionEndClosesFollowsTheClosing)
{
    const std::wstring holdName = L"Local\\OrvixServiceSessionHold_" + std::to_wstring(GetCurrentProcessId());
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, holdName.c_str());
    ASSERT_NE(nullptr, release);
    ASSERT_NO_FATAL_FAILURE(InstallLauncher());
    ASSERT_NO_FATAL_FAILURE(StartAndWaitRunning([&] { return RunProgram(RealExe(), L"-D") == 0; }));
    HWND window = HostWindowOf(m_processId);
    ASSERT_NE(nullptr, window);
    for (const std::wstring& action : {L"S0:closehold:" + holdName, std::wstring(L"V:closepost:80:2"),
                                      std::wstring(L"E:closepost:4:3")}) {
        const std::wstring text = L"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<data>\r\n"
                                  L" <value keyword=\"Type\">17</value>\r\n"
                                  L" <value keyword=\"TestAction\">" + action + L"</value>\r\n</data>\r\n";
        DWORD_PTR result = 0;
        SendMessageTimeoutW(window, WM_SETTEXT, 1, reinterpret_cast<LPARAM>(text.c_str()), SMTO_BLOCK, 10000, &result);
    }
    m_log.Clear();
    // Not waited for: the host may end before it answers.
    ASSERT_TRUE(SendNotifyMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF));
    EXPECT_TRUE(WaitFor([&] {
        for (const TestPluginCall& c : m_log.Calls())
            if (wcscmp(c.tag, L"S0") == 0 && wcscmp(c.function, L"CloseHeld") == 0)
                return c.type == 1;
        return false;
    }, 10000));
    // The handler hands the stop to the window thread, which takes it inside S0's closing.
    Control(SERVICE_CONTROL_STOP);
    SetEvent(release);
    EXPECT_EQ(0u, WaitProcessEnd());
    CloseHandle(release);
    EXPECT_TRUE(WaitFor([] { return GetServiceState(kService) == SERVICE_STOPPED; }, 10000));

    std::vector<TestPluginCall> calls = m_log.Calls();
    std::vector<std::wstring> closing;
    for (const TestPluginCall& c : calls)
        if (wcscmp(c.function, L"BeforeClose") == 0)
            closing.push_back(c.tag);
    for (const wchar_t* tag : kPluginTags)
        EXPECT_EQ(1, std::count(closing.begin(), closing.end(), std::wstring(tag))) << tag;
    ASSERT_FALSE(closing.empty());
    EXPECT_EQ(L"D", closing.back());
    for (const wchar_t* tag : {L"I", L"E", L"T", L"D"})
        EXPECT_EQ(2, BusCount(tag, 80)) << tag << ": the Save plug-in's messages from its closing";
    int lines = 0;
    for (const TestPluginCall& c : calls)
        lines += wcscmp(c.tag, L"D") == 0 && wcscmp(c.function, L"BusProcess") == 0 && c.type == QOR_BUSMSG_LOG &&
                 wcsstr(c.text, L"Func.TestPost.Info.TestSeq=") != nullptr;
    EXPECT_EQ(3, lines) << "the Extra plug-in's log lines from its closing";
    RemoveTestService(m_processId);
    m_processId = 0;
}

// The stop behind a flood of other programs' messages: the host does not first work through
// the queue the flood left (it took as long as the queue was deep).
TEST_F(ServiceMode, StopAfterAFloodEndsTheHostSoon)
{
    ASSERT_NO_FATAL_FAILURE(InstallLauncher());
    ASSERT_NO_FATAL_FAILURE(StartAndWaitRunning([&] { return RunProgram(RealExe(), L"-D") == 0; }));
    HWND window = HostWindowOf(m_processId);
    ASSERT_NE(nullptr, window);
    ASSERT_EQ("", testing_support::HostileFlood(window, 20000));
    DWORD start = GetTickCount();
    Control(SERVICE_CONTROL_STOP);
    EXPECT_EQ(0u, WaitProcessEnd());
    // The end's own pauses are well under a second; a hang behind the queue took seconds.
    EXPECT_LT(GetTickCount() - start, 3000u);
}

// The program end asked for on the bus (another program's text, a plug-in's message, also
// behind a flood) stops the service as soon as a stop from the service manager does: neither
// the host nor the sender waits for a stop that comes back to the host's own busy thread. Nor
// does a control that reaches the handler just as the end reports STOPPED (the launcher holds
// that report until the handler returns, as Wine's dispatcher does): the report is not made
// under the lock the handler takes for its own.
TEST_F(ServiceMode, ProgramEndOnTheBusStopsTheServiceSoon)
{
    const std::wstring endText = L"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<data>\r\n"
                                 L" <value keyword=\"Type\">10</value>\r\n</data>\r\n";
    const std::wstring pluginEnd = L"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<data>\r\n"
                                   L" <value keyword=\"Type\">17</value>\r\n"
                                   L" <value keyword=\"TestAction\">S0:postbus:10:1</value>\r\n</data>\r\n";
    struct Case {
        const char* name;
        bool flood;
        const std::wstring* text;
        bool handlerAtStopped;
    } cases[] = {
        {"another program's text", false, &endText, false},
        {"a plug-in's message", false, &pluginEnd, false},
        {"another program's text after a flood", true, &endText, false},
        {"another program's text, a control handled as STOPPED goes out", false, &endText, true},
    };
    const std::wstring handlerAtStopped = m_folder + L"\\ServiceLauncherHandlerAtStopped.txt";
    // The sender is answered at once; the host is gone within the end's own pauses.
    constexpr DWORD kSenderBound = 1500, kEndBound = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.Clear();
        DeleteFileW(handlerAtStopped.c_str());
        if (c.handlerAtStopped)
            testing_support::WriteFileBytes(handlerAtStopped, "", 0);
        ASSERT_NO_FATAL_FAILURE(InstallLauncher());
        ASSERT_NO_FATAL_FAILURE(StartAndWaitRunning(StartTestService));
        HWND window = HostWindowOf(m_processId);
        ASSERT_NE(nullptr, window);
        if (c.flood) {
            ASSERT_EQ("", testing_support::HostileFlood(window, 20000));
        }
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, m_processId);
        ASSERT_NE(nullptr, process);
        ULONGLONG start = GetTickCount64();
        DWORD_PTR result = 0;
        SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.text->c_str()), SMTO_BLOCK, 30000,
                            &result);
        ULONGLONG sender = GetTickCount64() - start;
        DWORD waited = WaitForSingleObject(process, 30000);
        ULONGLONG ended = GetTickCount64() - start;
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(process, &code);
        CloseHandle(process);
        EXPECT_EQ(WAIT_OBJECT_0, waited);
        EXPECT_EQ(0u, code);
        EXPECT_LT(sender, kSenderBound);
        EXPECT_LT(ended, kEndBound);
        // Behind a flood the record may be full of its deliveries.
        if (!c.flood) {
            EXPECT_TRUE(AllCalled(m_log.Calls(), L"BeforeClose"));
        }
        EXPECT_TRUE(WaitFor([] { return GetServiceState(kService) == SERVICE_STOPPED; }, 10000));
        RemoveTestService(m_processId);
        m_processId = 0;
    }
}

// The dispatcher returns while the host runs (its connection to the service manager is gone):
// the host ends with an error and says why, instead of running on where nobody can stop it.
TEST_F(ServiceMode, DispatcherReturningWhileTheHostRunsEndsIt)
{
    const char returnAfter[] = "3000";
    testing_support::WriteFileBytes(m_folder + L"\\ServiceLauncherDispatcher.txt", returnAfter,
                                    sizeof(returnAfter) - 1);
    DWORD code = RunProgram(Launcher(), L"", 30000);
    EXPECT_EQ(DWORD(-1), code);
    EXPECT_TRUE(AllCalled(m_log.Calls(), L"BeforeClose"));
    bool logged = false;
    for (const TestPluginCall& c : m_log.Calls())
        logged = logged || (wcscmp(c.tag, L"D") == 0 && c.type == QOR_BUSMSG_LOG &&
                            wcsstr(c.text, L"Func.ServiceDispatcherThread.Error.The service control dispatcher returned"));
    EXPECT_TRUE(logged);
}

// The start reports OK only once the tray icon's add (made on a thread of its own) has
// returned: the launcher runs the host in tray mode with the add held in the shell seam.
TEST_F(ServiceMode, StartReportsOkOnlyAfterTheTrayIconIsAdded)
{
    std::string eventName = "Local\\OrvixTrayAddHold_" + std::to_string(GetCurrentProcessId());
    HANDLE hold = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(nullptr, hold);
    testing_support::WriteFileBytes(m_folder + L"\\ServiceLauncherTrayAddHold.txt", eventName.data(),
                                    static_cast<DWORD>(eventName.size()));
    wchar_t appData[MAX_PATH] = L"";
    SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_DEFAULT, appData);
    const std::wstring report = std::wstring(appData) + L"\\Orvix\\OrvixTelvane\\OrvixTelvanehost\\LOG\\StatusReport.ini";
    auto reported = [&](const wchar_t* section, const wchar_t* key) {
        wchar_t value[256] = L"";
        GetPrivateProfileStringW(section, key, L"", value, _countof(value), report.c_str());
        return std::wstring(value);
    };
    HANDLE process = StartInFolder(Launcher());
    ASSERT_NE(nullptr, process);
    const std::wstring ownId = std::to_wstring(m_processId);
    // The start-up's last plug-in steps are done; the add is still held.
    ASSERT_TRUE(WaitForCalls(L"AfterLoad"));
    bool ok = WaitFor([&] { return reported(L"ProgramStatus", L"ProcID") == ownId &&
                                     reported(L"ProgramStatus", L"Status") == L"OK"; }, 2000);
    EXPECT_FALSE(ok) << "OK reported while the tray icon's add was held";
    EXPECT_EQ(L"STARTING", reported(L"ProgramStatus", L"Status"));
    SetEvent(hold);
    EXPECT_TRUE(WaitFor([&] { return reported(L"ProgramStatus", L"ProcID") == ownId &&
                                       reported(L"ProgramStatus", L"Status") == L"OK"; }, 20000));
    HWND window = HostWindowOf(m_processId);
    ASSERT_NE(nullptr, window);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 30000));
    CloseHandle(process);
    CloseHandle(hold);
}

TEST_F(ServiceMode, PauseContinueAndOtherControlsChangeOnlyTheReportedState)
{
    ASSERT_NO_FATAL_FAILURE(InstallLauncher());
    ASSERT_NO_FATAL_FAILURE(StartAndWaitRunning(StartTestService));

    struct Case {
        DWORD control;
        DWORD expected;
    };
    const Case cases[] = {
        {SERVICE_CONTROL_PAUSE, SERVICE_PAUSED},      {SERVICE_CONTROL_INTERROGATE, SERVICE_PAUSED},
        {200, SERVICE_PAUSED},                        {SERVICE_CONTROL_CONTINUE, SERVICE_RUNNING},
        {SERVICE_CONTROL_INTERROGATE, SERVICE_RUNNING}, {200, SERVICE_RUNNING},
        {SERVICE_CONTROL_PAUSE, SERVICE_PAUSED},      {SERVICE_CONTROL_CONTINUE, SERVICE_RUNNING},
    };
    for (const Case& c : cases) {
        Control(c.control);
        DWORD state = 0;
        WaitFor([&] { return (state = GetServiceState(kService)) == c.expected; }, 5000);
        EXPECT_EQ(c.expected, state) << "control " << c.control;
    }
    // The host lives on, and in service mode the plug-ins hear nothing of pause and continue.
    EXPECT_EQ(m_processId, GetServiceProcessId(kService));
    HWND window = HostWindowOf(m_processId);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(FlushHostBus(window));
    for (const TestPluginCall& c : m_log.Calls())
        EXPECT_FALSE(wcscmp(c.function, L"BusProcess") == 0 && (c.type == 62 || c.type == 63))
            << c.tag << " got bus type " << c.type;
}

// The service manager runs ServiceMain, and passes on controls, as soon as the dispatcher
// connects, which may be while the GUI thread is still early in its start-up (a busy machine
// holds it there; the launcher holds it 1.5 s). The state ServiceMain reported stands: the
// answers to the interrogations during and after that start-up keep the service RUNNING with
// its controls, and it stops as usual.
TEST_F(ServiceMode, AHostHeldEarlyInItsStartUpStaysRunning)
{
    const char hold[] = "1500";
    testing_support::WriteFileBytes(m_folder + L"\\ServiceLauncherHold.txt", hold, sizeof(hold) - 1);
    ASSERT_NO_FATAL_FAILURE(InstallLauncher());
    ASSERT_NO_FATAL_FAILURE(StartAndWaitRunning(StartTestService));
    // Past the hold now: the plug-ins have been initialised.
    EXPECT_EQ(DWORD(SERVICE_RUNNING), GetServiceState(kService));
    SERVICE_STATUS status = QueryTestService();
    EXPECT_EQ(DWORD(SERVICE_RUNNING), status.dwCurrentState);
    EXPECT_EQ(DWORD(SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS), status.dwServiceType);
    EXPECT_EQ(DWORD(SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN),
              status.dwControlsAccepted);
    EXPECT_EQ(m_processId, GetServiceProcessId(kService));

    Control(SERVICE_CONTROL_STOP);
    EXPECT_EQ(0u, WaitProcessEnd());
    EXPECT_TRUE(AllCalled(m_log.Calls(), L"BeforeClose"));
}

TEST_F(ServiceMode, UninstallStopsDeletesAndClosesTheRunningHost)
{
    ASSERT_NO_FATAL_FAILURE(InstallLauncher());
    ASSERT_NO_FATAL_FAILURE(StartAndWaitRunning(StartTestService));

    EXPECT_EQ(0u, RunProgram(RealExe(), L"-U"));
    EXPECT_FALSE(ServiceExists(kService));
    EXPECT_EQ(0u, WaitProcessEnd());
    EXPECT_TRUE(AllCalled(m_log.Calls(), L"BeforeClose"));
}

TEST_F(ServiceMode, InstallStoresTheQuotedProgramPath)
{
    // A folder with a blank: an unquoted path would name another program.
    std::wstring folder = m_folder + L"\\with blank";
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring exe = folder + L"\\OrvixTelvane.exe";
    ASSERT_TRUE(CopyFileW(RealExe().c_str(), exe.c_str(), FALSE));
    CopyFolderFiles(m_folder + L"\\Resource\\En", folder + L"\\Resource\\En", L"*.DLL");

    EXPECT_EQ(0u, RunProgram(exe, L"-I"));
    ASSERT_TRUE(ServiceExists(kService));
    wchar_t imagePath[1024] = L"";
    DWORD size = sizeof(imagePath);
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\CorvallExpress",
                                          L"ImagePath", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr,
                                          imagePath, &size));
    EXPECT_EQ(L"\"" + exe + L"\"", std::wstring(imagePath));
    EXPECT_EQ(DWORD(SERVICE_AUTO_START), GetServiceStartType(kService));
    DWORD type = 0;
    size = sizeof(type);
    RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\CorvallExpress", L"Type",
                 RRF_RT_REG_DWORD, nullptr, &type, &size);
    EXPECT_EQ(0x110u, type);
    // Installed but never started: -U removes it.
    EXPECT_EQ(0u, RunProgram(exe, L"-U"));
    EXPECT_FALSE(ServiceExists(kService));
}

// In tray mode the same hand-over tells the plug-ins, once per pause and per continue.
TEST_F(ServiceMode, TrayModePauseAndContinueReachThePluginsOnce)
{
    HANDLE process = StartInFolder(RealExe());
    ASSERT_NE(nullptr, process);
    HWND window = HostWindowOf(m_processId);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(WaitForCalls(L"AfterLoad"));

    PostMessageW(window, WM_QOR_SERVICECONTROL, SERVICE_PAUSED, 0);
    ASSERT_TRUE(FlushHostBus(window));
    PostMessageW(window, WM_QOR_SERVICECONTROL, SERVICE_RUNNING, 0);
    // A stop code does nothing in tray mode: the host stays.
    PostMessageW(window, WM_QOR_SERVICECONTROL, SERVICE_STOPPED, 0);
    ASSERT_TRUE(FlushHostBus(window));
    for (const wchar_t* tag : kPluginTags) {
        EXPECT_EQ(1, BusCount(tag, QOR_BUSMSG_PAUSED)) << tag;
        EXPECT_EQ(1, BusCount(tag, QOR_BUSMSG_CONTINUED)) << tag;
    }
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(process, 0));

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 30000));
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(0u, code);
    CloseHandle(process);
}

// As the service account but not started by the service manager, the host has no
// connection to it and nobody to stop it: it must end with an error instead of running on.
TEST_F(ServiceMode, ServiceAccountWithoutServiceManagerEndsWithAnError)
{
    DWORD code = RunProgram(Launcher(), L"");
    EXPECT_EQ(DWORD(-1), code);
    EXPECT_TRUE(AllCalled(m_log.Calls(), L"BeforeClose"));
}

}  // namespace

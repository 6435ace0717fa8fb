// The host program as a test service: Wine never runs a service as "SYSTEM", so this
// program takes the account test's seam and then runs the host's own entry unchanged.
// The service manager starts it without the test's environment: the name of the plug-ins'
// recording block comes from "ServiceLauncher.txt" beside the program (one line, may be absent).
// "ServiceLauncherHold.txt" beside it (milliseconds, may be absent) holds the GUI thread at its
// first clock reading after the dispatcher thread has started, as a busy machine holds the
// host's start-up while the service manager already talks to the dispatcher.
// "ServiceLauncherTrayAddHold.txt" beside it (the name of an event) runs the host in tray mode
// instead, with the tray icon's add held in the shell seam until that event is signalled.
// "ServiceLauncherDispatcher.txt" beside it (milliseconds, may be absent) replaces the service
// control dispatcher by one that returns after that long without a service manager, as the
// real one returns when the host's connection to the manager is gone.
// "ServiceLauncherShutdown.txt" beside it (a user-defined control code, 128-255) makes that
// control reach the host's handler as SERVICE_CONTROL_SHUTDOWN, on the dispatcher's thread as
// the system's own would: the service manager takes the shutdown control from no program.
// "ServiceLauncherHandlerAtStopped.txt" beside it (may be empty) runs the host's handler with
// an interrogation on a thread of its own just as STOPPED is reported, and holds that report
// (up to 10 s) until the handler has returned, as Wine's dispatcher does: a control that
// arrives while the host's end reports STOPPED.
#include "foundation/PathTools.h"
#include "foundation/Seams.h"
#include "host/HostSeams.h"
#include "host/app/HostMain.h"
#include "host/app/HostGlobals.h"
#include "tests/plugins/TestPluginRecord.h"

#include <cstdlib>
#include <string>

namespace {

DWORD g_mainThreadId = 0;
DWORD g_holdMs = 0;
DWORD g_dispatcherMs = 0;
HANDLE g_trayAddHold = nullptr;
DWORD g_shutdownControl = 0;
LPHANDLER_FUNCTION g_hostHandler = nullptr;

BOOL AlwaysSystemAccount()
{
    return TRUE;
}

void WINAPI HoldingSystemTime(LPSYSTEMTIME time)
{
    if (GetCurrentThreadId() == g_mainThreadId && g_holdMs && g_dwServiceDispatcherThreadId) {
        DWORD hold = g_holdMs;
        g_holdMs = 0;
        Sleep(hold);
    }
    GetSystemTime(time);
}

// The file's text (at most 255 bytes), or "" when it is missing.
std::string ReadSideFile(const wchar_t* name)
{
    std::wstring file = std::wstring(GetModuleFolder()) + name;
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::string();
    char text[256] = "";
    DWORD read = 0;
    ReadFile(h, text, sizeof(text) - 1, &read, nullptr);
    CloseHandle(h);
    return std::string(text, read);
}

void TakeHold()
{
    std::string text = ReadSideFile(L"ServiceLauncherHold.txt");
    g_holdMs = static_cast<DWORD>(strtoul(text.c_str(), nullptr, 10));
    if (g_holdMs) {
        g_mainThreadId = GetCurrentThreadId();
        g_pfnGetSystemTime = HoldingSystemTime;
    }
}

BOOL WINAPI ReturningDispatcher(const SERVICE_TABLE_ENTRYW*)
{
    Sleep(g_dispatcherMs);
    return TRUE;
}

void TakeDispatcher()
{
    std::string text = ReadSideFile(L"ServiceLauncherDispatcher.txt");
    if (text.empty())
        return;
    g_dispatcherMs = static_cast<DWORD>(strtoul(text.c_str(), nullptr, 10));
    g_pfnStartServiceCtrlDispatcherW = ReturningDispatcher;
}

void WINAPI StandInHandler(DWORD control)
{
    g_hostHandler(g_shutdownControl && control == g_shutdownControl ? SERVICE_CONTROL_SHUTDOWN : control);
}

SERVICE_STATUS_HANDLE WINAPI RegisterStandInHandler(LPCWSTR name, LPHANDLER_FUNCTION handler)
{
    g_hostHandler = handler;
    return RegisterServiceCtrlHandlerW(name, StandInHandler);
}

void TakeShutdownControl()
{
    std::string text = ReadSideFile(L"ServiceLauncherShutdown.txt");
    DWORD control = static_cast<DWORD>(strtoul(text.c_str(), nullptr, 10));
    if (control >= 128 && control <= 255) {
        g_shutdownControl = control;
        g_pfnRegisterServiceCtrlHandlerW = RegisterStandInHandler;
    }
}

DWORD WINAPI InterrogateThread(void*)
{
    StandInHandler(SERVICE_CONTROL_INTERROGATE);
    return 0;
}

BOOL WINAPI StoppedWaitsForHandler(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status)
{
    static LONG once = 0;
    if (status->dwCurrentState == SERVICE_STOPPED && g_hostHandler && !InterlockedExchange(&once, 1)) {
        HANDLE handler = CreateThread(nullptr, 0, InterrogateThread, nullptr, 0, nullptr);
        if (handler) {
            WaitForSingleObject(handler, 10000);
            CloseHandle(handler);
        }
    }
    return SetServiceStatus(handle, status);
}

void TakeHandlerAtStopped()
{
    std::wstring file = std::wstring(GetModuleFolder()) + L"ServiceLauncherHandlerAtStopped.txt";
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    g_pfnRegisterServiceCtrlHandlerW = RegisterStandInHandler;
    g_pfnSetServiceStatus = StoppedWaitsForHandler;
}

// The add waits for the test's event (bounded, so a test that stopped early leaves no host
// hanging), then goes to the shell.
BOOL WINAPI HeldNotifyIcon(DWORD message, PNOTIFYICONDATAW data)
{
    if (message == NIM_ADD && g_trayAddHold)
        WaitForSingleObject(g_trayAddHold, 60000);
    return Shell_NotifyIconW(message, data);
}

// True when the host is to run in tray mode with its icon's add held.
bool TakeTrayAddHold()
{
    std::string name = ReadSideFile(L"ServiceLauncherTrayAddHold.txt");
    if (name.empty())
        return false;
    g_trayAddHold = OpenEventA(SYNCHRONIZE, FALSE, name.c_str());
    g_pfnShell_NotifyIconW = HeldNotifyIcon;
    return true;
}

void TakeRecordName()
{
    std::string content = ReadSideFile(L"ServiceLauncher.txt");
    if (content.empty())
        return;
    const char* text = content.c_str();
    wchar_t name[256] = L"";
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, name, 256);
    if (n <= 0)
        return;
    for (wchar_t* p = name; *p; ++p)
        if (*p == L'\r' || *p == L'\n')
            *p = L'\0';
    if (name[0])
        SetEnvironmentVariableW(kTestRecordVariable, name);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int)
{
    if (!TakeTrayAddHold())
        g_pfnIsSystemAccount = AlwaysSystemAccount;
    TakeRecordName();
    TakeHold();
    TakeDispatcher();
    TakeShutdownControl();
    TakeHandlerAtStopped();
    int exitCode = HostMain(instance, commandLine);
    g_nHostExitCode = exitCode;
    return exitCode;
}

// The host as a Windows service. Three threads take part: the dispatcher thread (runs the
// control handler), the thread the service control manager starts for ServiceMain, and the
// GUI thread, which does every piece of work that touches windows, menus or plug-ins.
#include "host/app/ServiceMode.h"

#include "bus/BusBuilders.h"
#include "bus/BusTypes.h"
#include "bus/LogLine.h"
#include "foundation/DebugOutput.h"
#include "foundation/ServiceTools.h"
#include "host/HostSeams.h"
#include "host/InfoIcon.h"
#include "host/app/HostGlobals.h"
#include "host/app/ServiceWindow.h"

namespace {

SERVICE_STATUS g_ServiceStatus = {};
SERVICE_STATUS_HANDLE volatile g_hServiceStatus = nullptr;
// The record, its handle and each report of them: three threads write them (the control
// handler, ServiceMain, the GUI thread). Held across a report of any state but STOPPED (a
// call to the service manager, which answers it without waiting on this process's threads),
// never across a wait for another thread of this process.
SRWLOCK g_statusLock = SRWLOCK_INIT;
// Set once the end of a host without a service connection has been asked for.
volatile LONG g_bUnconnectedEnd = 0;

class StatusLock {
public:
    StatusLock() { AcquireSRWLockExclusive(&g_statusLock); }
    ~StatusLock() { ReleaseSRWLockExclusive(&g_statusLock); }
    StatusLock(const StatusLock&) = delete;
    StatusLock& operator=(const StatusLock&) = delete;
};

// A report of STOPPED, taken under the lock and made once it is let go.
struct StoppedReport {
    SERVICE_STATUS_HANDLE handle = nullptr;
    SERVICE_STATUS record = {};
};

// Reports the record under the lock. STOPPED is only taken here: its handle is taken away
// first (the manager may end the process at any moment after it, so no thread reports after
// it), and SendStopped reports it once the lock is let go, since a report of STOPPED can wait
// for a control handler that runs (Wine's dispatcher holds a lock around the handler that
// the report takes), and every handler takes this lock for its own report. False with
// nothing reported or taken when there is no handle.
bool ReportLocked(BOOL* ok, StoppedReport* stopped)
{
    SERVICE_STATUS_HANDLE handle = g_hServiceStatus;
    if (!handle)
        return false;
    if (g_ServiceStatus.dwCurrentState == SERVICE_STOPPED) {
        g_hServiceStatus = nullptr;
        stopped->handle = handle;
        stopped->record = g_ServiceStatus;
        return true;
    }
    SetLastError(0);
    *ok = g_pfnSetServiceStatus(handle, &g_ServiceStatus);
    return true;
}

// The report ReportLocked took, made outside the lock; the last of the service's reports.
void SendStopped(StoppedReport* stopped, BOOL* ok)
{
    if (!stopped->handle)
        return;
    SetLastError(0);
    *ok = g_pfnSetServiceStatus(stopped->handle, &stopped->record);
}
// Signalled by a stop or shutdown control: ServiceMain waits on it instead of polling.
HANDLE g_hServiceStopEvent = nullptr;

// How long the service control manager is told to wait for the next report while the host
// closes its plug-ins.
constexpr DWORD kStopWaitHint = 10000;
// A stop control waits this long for the GUI thread to take the stop (it answers as soon as
// its end begins); past it the stop is posted instead.
constexpr UINT kStopHandOverWait = 5000;
// A shutdown control waits this long for the GUI thread to take the end (it answers as soon
// as its end begins); past it STOPPED is reported from here.
constexpr UINT kShutdownWait = 15000;
// Service-specific exit code when the control handler cannot be registered.
constexpr DWORD kErrorNoHandler = 4;

const wchar_t* StatusResult(BOOL ok)
{
    return ok ? L"OK" : GetErrorText(GetLastError());
}

// Ends a host that has no connection to the service control manager: as the SYSTEM account
// nobody could stop it otherwise.
void EndUnconnectedHost(int exitCode)
{
    if (InterlockedExchange(&g_bUnconnectedEnd, 1))
        return;
    g_bServiceRunning = 0;
    g_nHostExitCode = exitCode;
    PostMessageW(g_hWndParent, WM_QOR_SERVICECONTROL, SERVICE_STOPPED, 0);
}

// A stop or shutdown control: the service leaves the running state, and the handler reports
// STOP_PENDING at once, so the manager sees the stop has begun.
void LeaveRunningForControl()
{
    g_bServiceRunning = 0;
    {
        StatusLock lock;
        if (g_ServiceStatus.dwCurrentState != SERVICE_STOPPED) {
            g_ServiceStatus.dwCurrentState = SERVICE_STOP_PENDING;
            g_ServiceStatus.dwWaitHint = kStopWaitHint;
            ++g_ServiceStatus.dwCheckPoint;
        }
    }
    SetEvent(g_hServiceStopEvent);
}

void OnStop()
{
    LogLine(3, L"Func.OnStop.Begin");
    LeaveRunningForControl();
    // Sent, not posted: a post would wait behind everything other programs have queued on the
    // host before it (a flood of them takes as long as it takes). The GUI thread answers as
    // soon as its end has begun, so the handler reports the pending stop right after.
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutW(g_hWndParent, WM_QOR_SERVICECONTROL, SERVICE_STOPPED, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG,
                             kStopHandOverWait, &ignored))
        PostMessageW(g_hWndParent, WM_QOR_SERVICECONTROL, SERVICE_STOPPED, 0);
    LogLine(3, L"Func.OnStop.End");
}

void OnPause()
{
    LogLine(3, L"Func.OnPause.Begin");
    {
        StatusLock lock;
        ++g_ServiceStatus.dwCheckPoint;
    }
    PostMessageW(g_hWndParent, WM_QOR_SERVICECONTROL, SERVICE_PAUSED, 0);
    LogLine(3, L"Func.OnPause.End");
}

void OnContinue()
{
    LogLine(3, L"Func.OnContinue.Begin");
    {
        StatusLock lock;
        ++g_ServiceStatus.dwCheckPoint;
    }
    PostMessageW(g_hWndParent, WM_QOR_SERVICECONTROL, SERVICE_RUNNING, 0);
    LogLine(3, L"Func.OnContinue.End");
}

// Windows ends: handed to the GUI thread as a stop is, and STOPPED goes out from there once
// the plug-ins are closed; until then the manager sees STOP_PENDING with its wait hint. The
// handler returns meanwhile, as handlers should: one that waited for that report could hold
// it up (Wine's dispatcher holds a lock around the handler that a report of STOPPED takes).
// Only a GUI thread that does not take the end in time leaves the report to this thread.
void OnShutdown()
{
    LogLine(3, L"Func.OnShutdown.Begin");
    LeaveRunningForControl();
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutW(g_hWndParent, WM_QOR_SERVICECONTROL, SERVICE_STOPPED, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG,
                             kShutdownWait, &ignored))
        SetStatus(SERVICE_STOPPED);
    LogLine(3, L"Func.OnShutdown.End");
}

void OnInterrogate()
{
    LogLine(3, L"Func.OnInterrogate.Begin");
    LogLine(3, L"Func.OnInterrogate.End");
}

void WINAPI Handler(DWORD control)
{
    LogLine(2, L"Func.Handler.Begin");
    LogLine(2, L"Func.Handler.Param._dwOpcode %d", static_cast<int>(control));
    switch (control) {
    case SERVICE_CONTROL_STOP:
        LogLine(3, L"Func.Handler.Event.SERVICE_CONTROL_STOP");
        OnStop();
        break;
    case SERVICE_CONTROL_PAUSE:
        LogLine(3, L"Func.Handler.Event.SERVICE_CONTROL_PAUSE");
        OnPause();
        break;
    case SERVICE_CONTROL_CONTINUE:
        LogLine(3, L"Func.Handler.Event.SERVICE_CONTROL_CONTINUE");
        OnContinue();
        break;
    case SERVICE_CONTROL_INTERROGATE:
        LogLine(3, L"Func.Handler.Event.SERVICE_CONTROL_INTERROGATE");
        OnInterrogate();
        break;
    case SERVICE_CONTROL_SHUTDOWN:
        LogLine(3, L"Func.Handler.Event.SERVICE_CONTROL_SHUTDOWN");
        OnShutdown();
        break;
    default:
        break;
    }
    BOOL ok = FALSE;
    bool reported;
    StoppedReport stopped;
    {
        StatusLock lock;
        reported = ReportLocked(&ok, &stopped);
    }
    SendStopped(&stopped, &ok);
    if (reported)
        LogLine(2, L"Func.Handler.Info.SetServiceStatus %s", StatusResult(ok));
    LogLine(2, L"Func.Handler.End");
}

void WINAPI ServiceMain(DWORD, LPWSTR*)
{
    SetLastError(0);
    SERVICE_STATUS_HANDLE handle = g_pfnRegisterServiceCtrlHandlerW(kHostClassName, Handler);
    {
        StatusLock lock;
        g_hServiceStatus = handle;
        if (handle) {
            g_ServiceStatus.dwWin32ExitCode = 0;
            g_ServiceStatus.dwCheckPoint = 0;
            g_ServiceStatus.dwWaitHint = 0;
        }
    }
    if (!handle) {
        LogLine(0, L"Func.ServiceMain.Error.RegisterServiceCtrlHandlerW %s", GetErrorText(GetLastError()));
        SetError(kErrorNoHandler);
        EndUnconnectedHost(-1);
        return;
    }
    g_bServiceRunning = 1;
    SetStatus(SERVICE_START_PENDING);
    SetStatus(SERVICE_RUNNING);
    // The host runs on the GUI thread; this thread only has to stay until a stop arrives
    // (the dispatcher returns once STOPPED is reported, whichever thread reports it).
    if (g_hServiceStopEvent)
        WaitForSingleObject(g_hServiceStopEvent, INFINITE);
}

}  // namespace

void PrepareServiceStatus()
{
    g_ServiceStatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS;
    g_ServiceStatus.dwCurrentState = SERVICE_STOPPED;
    g_ServiceStatus.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN;
    g_ServiceStatus.dwWin32ExitCode = 0;
    g_ServiceStatus.dwServiceSpecificExitCode = 0;
    g_ServiceStatus.dwCheckPoint = 0;
    g_ServiceStatus.dwWaitHint = 0;
}

void SetStatus(DWORD state)
{
    LogLine(2, L"Func.SetStatus.Begin");
    LogLine(2, L"Func.SetStatus.Param._dwState %d", static_cast<int>(state));
    LogLine(2, L"Func.SetStatus.Info.Statustext %s", GetServiceStateName(state));
    if (g_bServiceMode) {
        BOOL ok = FALSE;
        bool reported;
        StoppedReport stopped;
        {
            StatusLock lock;
            g_ServiceStatus.dwCurrentState = state;
            g_ServiceStatus.dwWaitHint = state == SERVICE_STOP_PENDING ? kStopWaitHint : 0;
            if (state == SERVICE_STOP_PENDING)
                ++g_ServiceStatus.dwCheckPoint;
            else
                g_ServiceStatus.dwCheckPoint = 0;
            // After STOPPED the manager may end the process at any moment: the handle goes
            // with it, so no other thread reports after it.
            reported = ReportLocked(&ok, &stopped);
        }
        SendStopped(&stopped, &ok);
        if (reported)
            LogLine(2, L"Func.SetStatus.Info.SetServiceStatus %s", StatusResult(ok));
    }
    LogLine(2, L"Func.SetStatus.End");
}

void SetError(DWORD specificError)
{
    LogLine(2, L"Func.SetError.Begin");
    LogLine(2, L"Func.SetError.Param._dwSpecificError %d", static_cast<int>(specificError));
    BOOL ok = FALSE;
    bool reported = false;
    StoppedReport stopped;
    {
        StatusLock lock;
        if (g_hServiceStatus) {
            g_ServiceStatus.dwCurrentState = SERVICE_STOPPED;
            g_ServiceStatus.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
            g_ServiceStatus.dwServiceSpecificExitCode = specificError;
            reported = ReportLocked(&ok, &stopped);
        }
    }
    SendStopped(&stopped, &ok);
    if (!reported) {
        LogLine(2, L"Func.SetError.Abort");
        return;
    }
    LogLine(2, L"Func.SetError.Info.SetServiceStatus %s", StatusResult(ok));
    LogLine(2, L"Func.SetError.End");
}

// The service no longer runs: its control thread is woken and the manager told the state.
static void LeaveServiceRunning(DWORD state)
{
    if (!g_bServiceMode)
        return;
    g_bServiceRunning = 0;
    if (g_hServiceStopEvent)
        SetEvent(g_hServiceStopEvent);
    SetStatus(state);
}

void BeginServiceStop()
{
    LeaveServiceRunning(SERVICE_STOP_PENDING);
}

void ReportServiceEnded()
{
    LeaveServiceRunning(SERVICE_STOPPED);
}

void DispatchServiceMessages(WPARAM code)
{
    LogLine(2, L"Func.DispatchServiceMessages.Begin");
    LogLine(2, L"Func.DispatchServiceMessages.Param._wParam 0x%08X", static_cast<unsigned>(code));
    switch (code) {
    case SERVICE_STOPPED:
        LogLine(2, L"Func.DispatchServiceMessages.Info.SERVICE_STOPPED");
        // Only a service ends here; STOPPED is reported by the end of the host, after the
        // plug-ins are closed. The window stays for a session's end that may be closing them.
        if (g_bServiceMode) {
            SetStatus(SERVICE_STOP_PENDING);
            EndHostProcess();
        }
        break;
    case SERVICE_RUNNING:
        LogLine(2, L"Func.DispatchServiceMessages.Info.SERVICE_RUNNING");
        SetStatus(SERVICE_CONTINUE_PENDING);
        if (!g_bServiceMode) {
            g_InfoIcon.EnableMenuItem(IDM_TRAY_CONTINUE, FALSE);
            g_InfoIcon.EnableMenuItem(IDM_TRAY_PAUSE, TRUE);
            SendBusType(g_hWndParent, FALSE, QOR_BUSMSG_CONTINUED);
        }
        SetStatus(SERVICE_RUNNING);
        break;
    case SERVICE_PAUSED:
        LogLine(2, L"Func.DispatchServiceMessages.Info.SERVICE_PAUSED");
        SetStatus(SERVICE_PAUSE_PENDING);
        if (!g_bServiceMode) {
            g_InfoIcon.EnableMenuItem(IDM_TRAY_CONTINUE, TRUE);
            g_InfoIcon.EnableMenuItem(IDM_TRAY_PAUSE, FALSE);
            SendBusType(g_hWndParent, FALSE, QOR_BUSMSG_PAUSED);
        }
        SetStatus(SERVICE_PAUSED);
        break;
    default:
        break;
    }
    LogLine(2, L"Func.DispatchServiceMessages.End");
}

DWORD WINAPI ServiceDispatcherThread(void* param)
{
    // The handle variable belongs to the creator, who closes it.
    (void)param;
    if (!g_hServiceStopEvent)
        g_hServiceStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(kHostClassName), ServiceMain}, {nullptr, nullptr}};
    if (!g_pfnStartServiceCtrlDispatcherW(table)) {
        DWORD error = GetLastError();
        LogLine(0, L"Func.ServiceDispatcherThread.Error.StartServiceCtrlDispatcherW %s", GetErrorText(error));
        EndUnconnectedHost(-1);
        return error;
    }
    // The dispatcher returns once the service has reported STOPPED, which the host does as
    // the last step of its end. Returned while the host is not ending, the host has lost its
    // service manager, and as the SYSTEM account nobody could stop it: it ends here.
    if (!HostIsEnding()) {
        LogLine(0, L"Func.ServiceDispatcherThread.Error.The service control dispatcher returned while the host runs; the host ends");
        EndUnconnectedHost(-1);
    }
    return 0;
}

void ControlHostService(DWORD control)
{
    ControlServiceByName(control, kHostClassName, SC_MANAGER_ALL_ACCESS, SERVICE_ALL_ACCESS);
}

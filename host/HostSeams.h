// The host's replaceable shell calls: Wine lacks Shell_NotifyIconGetRect, and tests watch
// the notification-area calls. The post of another program's text is replaceable too: a
// full queue refuses it, which a test cannot bring about under Wine. So is the service
// control dispatcher, whose return while the host runs a test brings about, and the control
// handler's registration.
#pragma once

#include <windows.h>
#include <shellapi.h>

extern BOOL (WINAPI* g_pfnShell_NotifyIconW)(DWORD, PNOTIFYICONDATAW);
extern HRESULT (WINAPI* g_pfnShell_NotifyIconGetRect)(const NOTIFYICONIDENTIFIER*, RECT*);
extern BOOL (WINAPI* g_pfnPostMessageW)(HWND, UINT, WPARAM, LPARAM);
// The service's connection to the service control manager: a test ends it early.
extern BOOL (WINAPI* g_pfnStartServiceCtrlDispatcherW)(const SERVICE_TABLE_ENTRYW*);
// The registration of the service's control handler: a test hands the host a control that
// only the system sends (the shutdown; the service manager refuses it from a program).
extern SERVICE_STATUS_HANDLE (WINAPI* g_pfnRegisterServiceCtrlHandlerW)(LPCWSTR, LPHANDLER_FUNCTION);
// The service's status reports: a test holds the report of STOPPED while a control handler
// runs, as Wine's dispatcher does.
extern BOOL (WINAPI* g_pfnSetServiceStatus)(SERVICE_STATUS_HANDLE, LPSERVICE_STATUS);

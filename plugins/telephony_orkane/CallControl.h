// The RCC requests on the application connection: the device list, monitoring of every
// device, and the call commands of the bus (place, answer, clear).
#pragma once

#include <windows.h>

void DoGetDevices();
// UserInitialize for every device of the list.
void MonitorStart();
// UserEnd for every device of the list.
void MonitorStop();
// The same within a bound for the whole (a stop's deadline): each answer waits at most what is
// left of it, and no request goes once it has passed.
void MonitorStop(DWORD within);
// UserCall from the selected device to the canonical destination.
void DoMakeCall(const wchar_t* destination);
// UserConnect / UserClear for the newest call.
void DoAnswer();
void DoClearConnection();
// A QOR_BUSMSG_CALLACTION message: its Command and Partner.
void HandleCallAction(const wchar_t* text);

// The number of devices in the list, and whether its first device has an RCC user handle.
DWORD DeviceListSize();
BOOL FirstDeviceMonitored();
// Whether monitoring serves the user: the device that places calls (the chosen one, when it is
// listed) has an RCC user handle, or, with no listed device chosen, any device has one. When
// not, why (may be null) receives the reason for the log.
BOOL MonitoringWorks(wchar_t* why, size_t capacity);

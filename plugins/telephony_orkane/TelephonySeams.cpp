#include "plugins/telephony_orkane/TelephonySeams.h"

namespace {

DWORD WINAPI WaitForAnyReal(DWORD count, const HANDLE* handles, DWORD milliseconds)
{
    return WaitForMultipleObjects(count, handles, FALSE, milliseconds);
}

void NoHold() {}

}  // namespace

DWORD (WINAPI* g_pfnWaitClock)() = GetTickCount;
DWORD (WINAPI* g_pfnWaitForAny)(DWORD, const HANDLE*, DWORD) = WaitForAnyReal;
DWORD (WINAPI* g_pfnWebSocketClose)(HINTERNET, USHORT, PVOID, DWORD) = WinHttpWebSocketClose;
BOOL (WINAPI* g_pfnCloseWebSocketHandle)(HINTERNET) = WinHttpCloseHandle;
DWORD (WINAPI* g_pfnWebSocketShutdown)(HINTERNET, USHORT, PVOID, DWORD) = WinHttpWebSocketShutdown;
DWORD (WINAPI* g_pfnWebSocketSend)(HINTERNET, WINHTTP_WEB_SOCKET_BUFFER_TYPE, PVOID, DWORD) = WinHttpWebSocketSend;
DWORD (WINAPI* g_pfnWebSocketReceive)(HINTERNET, PVOID, DWORD, DWORD*, WINHTTP_WEB_SOCKET_BUFFER_TYPE*) =
    WinHttpWebSocketReceive;
void (*g_pfnBeforeReceiverRelease)() = NoHold;
void (*g_pfnBeforeReceiverTake)() = NoHold;
void (*g_pfnBeforeConfirmDialog)() = NoHold;
void (*g_pfnAfterConfirmDialog)() = NoHold;
void (*g_pfnConfirmOkTaken)() = NoHold;

// Replaceable entries for the platform behaviour that Wine hides from the connection layer's
// tests: Windows' coarse timer tick (a short wait lasts a tick of about 15.6 ms), a websocket
// close that leaves a pending receive alone, the close of the handle that ends such a receive
// on Windows (not under Wine), the receive itself, so that a test knows when the receive thread
// waits in it, and the send and the close frame, so that a test knows when one is on the wire.
// Each defaults to the real function. One more marks a point where a test holds a thread.
#pragma once

#include <windows.h>
#include <winhttp.h>

// The clock behind every bounded wait of the connection layer, in milliseconds (GetTickCount).
extern DWORD (WINAPI* g_pfnWaitClock)();
// The wait behind them: WaitForMultipleObjects (count, handles, any one, milliseconds).
extern DWORD (WINAPI* g_pfnWaitForAny)(DWORD count, const HANDLE* handles, DWORD milliseconds);
// Ends a websocket connection completely, its receive side included (WinHttpWebSocketClose).
extern DWORD (WINAPI* g_pfnWebSocketClose)(HINTERNET websocket, USHORT status, PVOID reason, DWORD length);

// Closes a websocket handle (WinHttpCloseHandle); on Windows that ends a pending receive.
extern BOOL (WINAPI* g_pfnCloseWebSocketHandle)(HINTERNET websocket);

// Sends the close frame and leaves the receive side open (WinHttpWebSocketShutdown).
extern DWORD (WINAPI* g_pfnWebSocketShutdown)(HINTERNET websocket, USHORT status, PVOID reason, DWORD length);
// Sends a message (WinHttpWebSocketSend).
extern DWORD (WINAPI* g_pfnWebSocketSend)(HINTERNET websocket, WINHTTP_WEB_SOCKET_BUFFER_TYPE type, PVOID buffer,
                                          DWORD length);

// Receives a message or a part of one (WinHttpWebSocketReceive).
extern DWORD (WINAPI* g_pfnWebSocketReceive)(HINTERNET websocket, PVOID buffer, DWORD length, DWORD* read,
                                             WINHTTP_WEB_SOCKET_BUFFER_TYPE* type);

// Called by a login thread as it goes to release the handle of a receive thread that ended by
// itself, after its look at the stop before the release and before the release's own look under
// the start lock (does nothing): a test holds the thread there.
extern void (*g_pfnBeforeReceiverRelease)();

// Called by a receive thread whose connection ended, after it saw itself still the connection's
// receive thread and before it takes the connection to close it, which looks again in the same
// step as the taking (does nothing): a test holds the thread there.
extern void (*g_pfnBeforeReceiverTake)();

// Called by the confirmation dialog's thread before it creates its dialog, and as soon as its
// dialog has returned (both do nothing): a test holds the thread there.
extern void (*g_pfnBeforeConfirmDialog)();
extern void (*g_pfnAfterConfirmDialog)();
// Called by the confirmation dialog as it takes its OK (or close box), before it forgets its
// window and ends (does nothing): a test holds the thread there.
extern void (*g_pfnConfirmOkTaken)();

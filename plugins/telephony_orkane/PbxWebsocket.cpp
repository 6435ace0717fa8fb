#include "plugins/telephony_orkane/PbxWebsocket.h"

#include <winhttp.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bus/LogLine.h"
#include "foundation/Format.h"
#include "plugins/telephony_orkane/ConfirmDialog.h"
#include "plugin_support/WinHttpErrorText.h"
#include "plugins/telephony_orkane/Dispatcher.h"
#include "plugins/telephony_orkane/Login.h"
#include "plugins/telephony_orkane/PendingAnswers.h"
#include "plugins/telephony_orkane/SecretText.h"
#include "plugins/telephony_orkane/SettingsPage.h"
#include "plugins/telephony_orkane/TelephonySeams.h"
#include "plugin_support/JsonParserBase.h"

CRITICAL_SECTION g_csDispatch;
wchar_t g_szBaseURL[512];
DWORD g_dwMonitorStopWait = 5000;
DWORD g_dwHandshakeTimeout = 5000;
HANDLE g_hStopWaits;

namespace {

struct DispatchLock {
    DispatchLock()
    {
        InitializeCriticalSection(&g_csDispatch);
        g_hStopWaits = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~DispatchLock()
    {
        CloseHandle(g_hStopWaits);
        DeleteCriticalSection(&g_csDispatch);
    }
} g_dispatchLock;

constexpr DWORD kReceiveBytes = 8192;
// How long a close frame waits for a send that is on the wire.
constexpr DWORD kCloseWireWait = 1000;

// Splits "host:port" (a port written into the URL); the port stays the default without one.
void SplitPort(wchar_t* host, INTERNET_PORT* port)
{
    wchar_t* colon = wcsrchr(host, L':');
    if (!colon || wcschr(colon, L']') || !colon[1])
        return;
    unsigned value = 0;
    for (const wchar_t* p = colon + 1; *p; ++p) {
        if (*p < L'0' || *p > L'9' || value > 65535)
            return;
        value = value * 10 + (*p - L'0');
    }
    if (value == 0 || value > 65535)
        return;
    *colon = L'\0';
    *port = (INTERNET_PORT)value;
}

// A close frame is a send too: WinHTTP takes no close beside a pending send, and under Wine the
// two at once on one socket can leave the send hanging for good (its thread spinning). So the
// closer, once it has taken the websocket out of the connection, waits, bounded, for a send on
// the wire to end. It lets the wire go at once: a send after that finds the connection without
// this websocket (or with the next login's), so no send can join the close, and the next
// login's requests are not held up by a close that waits on the PBX. A send still blocked after
// the bound (a PBX that stopped reading) gets the close all the same: Windows refuses the frame
// then, and the close of the handle that follows ends the send. True when no send was left.
bool WaitForTheWire(HANDLE wire)
{
    if (!wire)
        return false;
    DWORD r = WaitForSingleObject(wire, kCloseWireWait);
    if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED)
        return false;
    ReleaseMutex(wire);
    return true;
}

// What of a receive thread's wait is kept for the receive that the close of its websocket
// handle ends, and how long a thread ended by the last resort is waited for.
constexpr DWORD kAfterHandleClose = 1000;
constexpr DWORD kTerminatedWait = 1000;

// Waits up to bound for a receive thread that was asked to stop. Where its receive still waits
// for a PBX that does not answer, the websocket handle (when the caller still holds it; it is
// closed and cleared then) is closed first, which on Windows ends the pending receive, and the
// rest of the bound is waited. Only a thread that still has not ended gets the last resort, and
// only while it cannot be holding the dispatch lock (a thread killed inside WinHTTP may leave
// WinHTTP's own locks held, which the close first makes unlikely); its reference to the library
// is released for it once it has ended. True when the thread has ended.
bool EndReceiver(HANDLE thread, HINTERNET* websocket, const wchar_t* section, DWORD bound)
{
    const DWORD start = GetTickCount();
    const DWORD keep = *websocket ? (std::min)(bound / 2, kAfterHandleClose) : 0;
    if (WaitForSingleObject(thread, bound - keep) == WAIT_OBJECT_0)
        return true;
    if (*websocket) {
        g_pfnCloseWebSocketHandle(*websocket);
        *websocket = nullptr;
        DWORD elapsed = GetTickCount() - start;
        if (WaitForSingleObject(thread, elapsed >= bound ? 0 : bound - elapsed) == WAIT_OBJECT_0)
            return true;
    }
    if (!TryEnterCriticalSection(&g_csDispatch)) {
        LogLine(0, L"Func.StopMonitorThread.Error.%s receive thread did not stop", section);
        return false;
    }
    LogLine(0, L"Func.StopMonitorThread.Error.%s receive thread did not stop; terminated", section);
    bool ended = TerminateThread(thread, 0) != FALSE;
    LeaveCriticalSection(&g_csDispatch);
    // TerminateThread only asks: the thread is gone once its handle is signalled.
    if (ended)
        ended = WaitForSingleObject(thread, kTerminatedWait) == WAIT_OBJECT_0;
    if (ended) {
        if (HMODULE module = OwnModule())
            FreeLibrary(module);
    } else {
        LogLine(0, L"Func.StopMonitorThread.Error.%s receive thread not ended", section);
    }
    return ended;
}

// A receive thread's handle that this thread took out of the connection: closed once the thread
// has ended. One that runs on goes back to the connection (it may still use the object, and no
// second receive thread may join it), unless the caller is a login thread that a stop gave up
// on, or the connection has a receive thread again; then the handle is only closed.
void ReleaseReceiver(CInnovaphoneVars* conn, HANDLE thread, HINTERNET* websocket)
{
    if (!EndReceiver(thread, websocket, conn->m_szSection, g_dwMonitorStopWait) && BeginPublish()) {
        EnterCriticalSection(&conn->m_csHandles);
        if (!conn->m_hMonitorThread) {
            conn->m_hMonitorThread = thread;
            thread = nullptr;
        }
        LeaveCriticalSection(&conn->m_csHandles);
        EndPublish();
    }
    if (thread)
        ::CloseHandle(thread);
}

// What a thread took out of a connection to close: it alone closes these.
struct TakenHandles {
    HINTERNET websocket = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET session = nullptr;
    HANDLE receiver = nullptr;
};

// Takes the connection's handles (with receiver its receive thread, told to stop, too) and with
// reset its per-login values, all at once. Nothing is taken by a login thread that a stop has
// given up on: the connection is the stop's then, or already the next login's. With
// onlyReceiver (a receive thread's id) nothing is taken unless that thread is still the
// connection's receive thread, looked at in the same step as the taking: a stop clears the id
// before it takes, and the next login's id comes only after that.
bool TakeConnection(CInnovaphoneVars* conn, bool receiver, bool reset, TakenHandles* taken, DWORD onlyReceiver = 0)
{
    if (!BeginPublish())
        return false;
    if (receiver) {
        // The cleared id tells the thread not to close anything itself.
        conn->m_dwMonitorThId = 0;
        SetEvent(conn->m_hStopEvent);
    }
    EnterCriticalSection(&conn->m_csHandles);
    if (onlyReceiver && conn->m_dwMonitorThId != onlyReceiver) {
        LeaveCriticalSection(&conn->m_csHandles);
        EndPublish();
        return false;
    }
    taken->websocket = conn->m_hWebSocketHandle;
    taken->connection = conn->m_hConnectionHandle;
    taken->session = conn->m_hSessionHandle;
    conn->m_hWebSocketHandle = conn->m_hConnectionHandle = conn->m_hSessionHandle = nullptr;
    if (receiver) {
        taken->receiver = conn->m_hMonitorThread;
        conn->m_hMonitorThread = nullptr;
    }
    LeaveCriticalSection(&conn->m_csHandles);
    if (reset)
        conn->ResetValues();
    EndPublish();
    return true;
}

}  // namespace

void CopyBaseURL(wchar_t* dst, size_t capacity)
{
    // The settings write g_szBaseURL under g_csDispatch; the login thread reads it here.
    EnterCriticalSection(&g_csDispatch);
    CopyText(dst, capacity, g_szBaseURL);
    LeaveCriticalSection(&g_csDispatch);
}

void BuildWebsocketURL(CInnovaphoneVars* conn, const wchar_t* path)
{
    conn->ResetValues();
    wchar_t base[_countof(g_szBaseURL)];
    CopyBaseURL(base, _countof(base));
    CopyText(conn->m_szURL, 512, base);
    size_t length = wcslen(conn->m_szURL);
    if (!length || conn->m_szURL[length - 1] != L'/')
        AppendText(conn->m_szURL, _countof(conn->m_szURL), L"/");
    AppendText(conn->m_szURL, _countof(conn->m_szURL), L"PBX0/");
    AppendText(conn->m_szURL, _countof(conn->m_szURL), path);
    CreateWebsocket(conn);
    Sleep(250);
}

void CreateWebsocket(CInnovaphoneVars* conn)
{
    LogLine(3, L"Func.CreateWebsocket.Begin");
    // A login thread that a stop gave up on leaves the connection to the stop and the next login.
    if (GivenUpByStop()) {
        LogLine(3, L"Func.CreateWebsocket.End");
        return;
    }
    // A receive thread that ended by itself still has its handle here: release it first.
    if (conn->m_hMonitorThread) {
        g_pfnBeforeReceiverRelease();
        conn->StopMonitorThread();
    }
    // Given up on meanwhile, the thread released nothing: the one there may be the next login's.
    if (GivenUpByStop()) {
        LogLine(3, L"Func.CreateWebsocket.End");
        return;
    }
    // One that did not stop still reads this connection: a second one must not join it.
    if (conn->m_hMonitorThread) {
        LogLine(0, L"Func.CreateWebsocket.Error.%s receive thread still running, not opened", conn->m_szSection);
        LogLine(3, L"Func.CreateWebsocket.End");
        return;
    }
    // Handles of an earlier half-open attempt would leak once overwritten; taken, like every
    // close, only while this thread may still touch the connection.
    TakenHandles stale;
    if (!TakeConnection(conn, false, false, &stale)) {
        LogLine(3, L"Func.CreateWebsocket.End");
        return;
    }
    for (HINTERNET handle : {stale.websocket, stale.connection, stale.session})
        if (handle)
            WinHttpCloseHandle(handle);

    wchar_t url[512];
    CopyText(url, _countof(url), conn->m_szURL);
    const wchar_t* scheme = wcsstr(url, L"://");
    BOOL secure = !scheme || wcsstr(url, L"wss://") || wcsstr(url, L"https://");
    LogLine(3, L"Func.CreateWebsocket.Var.bIsSSL %d", secure);

    wchar_t host[512];
    CopyText(host, _countof(host), scheme ? scheme + 3 : url);
    wchar_t path[260] = L"";
    if (wchar_t* slash = wcschr(host, L'/')) {
        CopyText(path, _countof(path), slash);
        *slash = L'\0';
    }
    INTERNET_PORT port = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    SplitPort(host, &port);
    LogLine(3, L"Func.CreateWebsocket.Var.szHost %s", host);
    LogLine(3, L"Func.CreateWebsocket.Var.nPort %d", port);
    LogLine(3, L"Func.CreateWebsocket.Var.szPath %s", path);

    // The handles stay this thread's until the connection stands and may be published: a
    // stop that gives up on a login thread inside the handshake must find nothing of it in the
    // shared connection, and the next login nothing to collide with.
    HINTERNET session = WinHttpOpen(L"WebSocket sample", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    LogLine(3, L"Func.CreateWebsocket.Var.m_hSessionHandle 0x%08X", (DWORD)(UINT_PTR)session);
    // Every synchronous step (resolve, connect, send, receive, so the handshake too) ends in
    // bounded time, whatever the PBX does: a peer that never answers costs this much at most.
    if (session)
        WinHttpSetTimeouts(session, (int)g_dwHandshakeTimeout, (int)g_dwHandshakeTimeout, (int)g_dwHandshakeTimeout,
                           (int)g_dwHandshakeTimeout);
    HINTERNET connection = nullptr;
    if (session)
        connection = WinHttpConnect(session, host, port, 0);
    LogLine(3, L"Func.CreateWebsocket.Var.m_hConnectionHandle 0x%08X", (DWORD)(UINT_PTR)connection);
    HINTERNET request = nullptr;
    if (connection)
        request = WinHttpOpenRequest(connection, L"GET", path, nullptr,
                                     WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                     secure ? WINHTTP_FLAG_SECURE : 0);
    LogLine(3, L"Func.CreateWebsocket.Var.hRequestHandle 0x%08X", (DWORD)(UINT_PTR)request);

    BOOL upgraded = FALSE;
    HINTERNET websocket = nullptr;
    if (request && WinHttpSetOption(request, WINHTTP_OPTION_UPGRADE_TO_WEB_SOCKET, nullptr, 0)) {
        BOOL sent = WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                       WINHTTP_NO_REQUEST_DATA, 0, 0, 0);
        DWORD error = sent ? 0 : GetLastError();
        LogLine(3, L"Func.CreateWebsocket.Var.WinHttpSendRequest %d %s", sent,
                PluginSupport::GetErrorText(error));
        if (!sent && error == ERROR_WINHTTP_SECURE_FAILURE)
            LogLine(0, L"Func.CreateWebsocket.Error.Connection rejected. Error in SSL certificate.");
        if (sent && WinHttpReceiveResponse(request, nullptr)) {
            // The headers are only logged, in a buffer sized to them: a PBX or proxy that sends
            // more than a fixed buffer holds (cookies, say) is no reason to fail the upgrade.
            DWORD size = 0;
            WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                                WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
            std::wstring headers(size / sizeof(wchar_t) + 1, L'\0');
            size = (DWORD)(headers.size() * sizeof(wchar_t));
            BOOL queried = WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF,
                                               WINHTTP_HEADER_NAME_BY_INDEX, &headers[0], &size,
                                               WINHTTP_NO_HEADER_INDEX);
            LogLine(3, L"Func.CreateWebsocket.Var.WinHttpQueryHeaders %d", queried);
            // Only "101 Switching Protocols" is an upgrade; a proxy's or server's own page is
            // none (Wine's WinHTTP would make a websocket of it all the same).
            DWORD status = 0, statusSize = sizeof status;
            WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX);
            if (status != HTTP_STATUS_SWITCH_PROTOCOLS)
                LogLine(0, L"Func.CreateWebsocket.Error.No upgrade: HTTP status %u", status);
            DWORD count = 0;
            if (status == HTTP_STATUS_SWITCH_PROTOCOLS && WinHttpQueryDataAvailable(request, &count)) {
                websocket = WinHttpWebSocketCompleteUpgrade(request, 0);
                // Only a websocket is an upgrade (a "200 OK" page of a proxy is none).
                upgraded = websocket != nullptr;
            }
        }
    }
    if (request)
        WinHttpCloseHandle(request);
    LogLine(3, L"Func.CreateWebsocket.Var.m_hWebSocketHandle 0x%08X", (DWORD)(UINT_PTR)websocket);
    LogLine(3, L"Func.CreateWebsocket.Info.Login %s", upgraded ? L"successful" : L"failed");

    // Published (handles stored, receive thread started) only while the caller was not given
    // up on by a stop: the stop closes what was published before it, nothing comes after it.
    bool published = false;
    if (BeginPublish()) {
        published = true;
        EnterCriticalSection(&conn->m_csHandles);
        conn->m_hSessionHandle = session;
        conn->m_hConnectionHandle = connection;
        conn->m_hWebSocketHandle = websocket;
        LeaveCriticalSection(&conn->m_csHandles);
        if (websocket) {
            ResetEvent(conn->m_hStopEvent);
            // Suspended until the id is stored: the thread's loop runs while the id is nonzero.
            // It holds a reference to the library until it ends (a stop may leave it to end by
            // itself).
            HMODULE pin = PinOwnModule();
            DWORD id = 0;
            HANDLE thread = CreateThread(nullptr, 0, MonitorThread, conn, CREATE_SUSPENDED, &id);
            if (thread) {
                conn->m_hMonitorThread = thread;
                conn->m_dwMonitorThId = id;
                ResumeThread(thread);
            } else {
                LogLine(0, L"Func.CreateWebsocket.Error.CreateThread %s", PluginSupport::GetErrorText(0));
                if (pin)
                    FreeLibrary(pin);
            }
        }
        EndPublish();
    }
    if (!published) {
        LogLine(1, L"Func.CreateWebsocket.Warning.%s opened after the stop, closed again", conn->m_szSection);
        for (HINTERNET handle : {websocket, connection, session})
            if (handle)
                WinHttpCloseHandle(handle);
        LogLine(3, L"Func.CreateWebsocket.End");
        return;
    }
    DoEnableControls();
    LogLine(3, L"Func.CreateWebsocket.End");
}

void CInnovaphoneVars::StopMonitorThread()
{
    // Like every taking out of a connection, only while the caller may still touch it: a login
    // thread that a stop gave up on clears no id, sets no stop event and takes no handle, which
    // may be the next login's receive thread's by now.
    if (!BeginPublish())
        return;
    m_dwMonitorThId = 0;
    if (m_hStopEvent)
        SetEvent(m_hStopEvent);
    // Taken out under the lock: whoever takes the handle closes it (a stop's close may take it
    // from another thread at the same time). The receive thread itself leaves its loop on the
    // cleared id and keeps its handle there.
    EnterCriticalSection(&m_csHandles);
    HANDLE thread = m_hMonitorThread;
    if (thread && GetThreadId(thread) == GetCurrentThreadId())
        thread = nullptr;
    else
        m_hMonitorThread = nullptr;
    LeaveCriticalSection(&m_csHandles);
    EndPublish();
    HINTERNET none = nullptr;
    if (thread)
        ReleaseReceiver(this, thread, &none);
}

namespace {

// With handshake the close frame is sent and the PBX's answer waited for (bounded by the close
// timeout on Windows; under Wine beside a pending receive up to WinHTTP's 30 s receive timeout
// when no answer comes); without, the close frame only goes out.
void CloseWebSocketWith(CInnovaphoneVars* conn, BOOL stopThread, bool handshake)
{
    LogLine(3, L"Func.CloseWebSocket.Begin");
    // Called without stopThread by the receive thread whose connection ended: it closes only
    // while it still is the connection's receive thread (a stop takes the connection from a
    // thread it stops, and the next login's may be there by now).
    const DWORD onlyReceiver = stopThread ? 0 : GetCurrentThreadId();
    if (onlyReceiver)
        g_pfnBeforeReceiverTake();
    TakenHandles taken;
    if (!TakeConnection(conn, stopThread != FALSE, true, &taken, onlyReceiver)) {
        LogLine(1, L"Func.CloseWebSocket.Warning.%s left to the stop", conn->m_szSection);
        LogLine(3, L"Func.CloseWebSocket.End");
        return;
    }
    // The receive side ends first, the documented way: a shutdown only sends the close frame
    // and leaves a pending receive waiting for a PBX that may never answer, while the close
    // ends the connection completely (after at most its close timeout); then the handle, whose
    // close ends a pending receive.
    if (taken.websocket) {
        if (!WaitForTheWire(conn->m_hWireLock))
            LogLine(1, L"Func.CloseWebSocket.Warning.%s a send is still on its way; closed beside it", conn->m_szSection);
        if (handshake) {
            DWORD timeout = 1000;
            WinHttpSetOption(taken.websocket, WINHTTP_OPTION_WEB_SOCKET_CLOSE_TIMEOUT, &timeout, sizeof timeout);
            g_pfnWebSocketClose(taken.websocket, WINHTTP_WEB_SOCKET_SUCCESS_CLOSE_STATUS, nullptr, 0);
        } else {
            g_pfnWebSocketShutdown(taken.websocket, WINHTTP_WEB_SOCKET_SUCCESS_CLOSE_STATUS, nullptr, 0);
        }
        // After a shutdown the receive thread takes the PBX's answer (or the connection's end),
        // as a stop's close does; the handle is closed once it has ended, or when it waits on.
        if (handshake || !taken.receiver) {
            g_pfnCloseWebSocketHandle(taken.websocket);
            taken.websocket = nullptr;
        }
    }
    if (taken.receiver)
        ReleaseReceiver(conn, taken.receiver, &taken.websocket);
    if (taken.websocket)
        g_pfnCloseWebSocketHandle(taken.websocket);
    for (HINTERNET handle : {taken.connection, taken.session})
        if (handle)
            WinHttpCloseHandle(handle);
    DoEnableControls();
    LogLine(3, L"Func.CloseWebSocket.End");
}

}  // namespace

void CloseWebSocket(CInnovaphoneVars* conn, BOOL stopThread)
{
    CloseWebSocketWith(conn, stopThread, true);
}

void CloseLostWebSocket(CInnovaphoneVars* conn)
{
    CloseWebSocketWith(conn, TRUE, false);
}

namespace {

// What a stop took out of a connection to close: the connection object is free for the next
// login at once, and the closing owns these alone.
struct DetachedConnection {
    wchar_t section[32];
    HINTERNET websocket;
    HINTERNET connection;
    HINTERNET session;
    HANDLE receiver;
    HANDLE wire;  // the connection's send lock, a handle of the closing's own
};

// Ends the connection: the close frame goes out, and the receive thread (which leaves its loop
// on the cleared id) receives the PBX's answer to it; it is waited for (bounded), then the
// handles are closed. Not WinHttpWebSocketClose: beside a pending receive it waits for a PBX
// that never answers up to WinHTTP's 30 s receive timeout (under Wine, whatever its close
// timeout), and keeps this thread, and so the library, that long.
DWORD WINAPI CloseDetached(LPVOID param)
{
    DetachedConnection* d = static_cast<DetachedConnection*>(param);
    if (d->websocket) {
        if (!WaitForTheWire(d->wire))
            LogLine(1, L"Func.CloseWebSocket.Warning.%s a send is still on its way; closed beside it", d->section);
        g_pfnWebSocketShutdown(d->websocket, WINHTTP_WEB_SOCKET_SUCCESS_CLOSE_STATUS, nullptr, 0);
    }
    if (d->receiver) {
        EndReceiver(d->receiver, &d->websocket, d->section, g_dwMonitorStopWait);
        ::CloseHandle(d->receiver);
    }
    if (d->websocket)
        g_pfnCloseWebSocketHandle(d->websocket);
    for (HINTERNET handle : {d->connection, d->session})
        if (handle)
            WinHttpCloseHandle(handle);
    if (d->wire)
        ::CloseHandle(d->wire);
    delete d;
    if (HMODULE module = OwnModule())
        FreeLibraryAndExitThread(module, 0);
    return 0;
}

}  // namespace

void CloseConnectionsWithin(CInnovaphoneVars* const* conns, size_t count, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    std::vector<HANDLE> closers;
    std::vector<const wchar_t*> names;
    for (size_t i = 0; i < count; ++i) {
        CInnovaphoneVars* conn = conns[i];
        LogLine(3, L"Func.CloseWebSocket.Begin");
        // Taken as every other taker takes: the receive thread told to stop (the cleared id
        // tells it not to close or dispatch anything itself), each handle with one closer.
        TakenHandles taken;
        TakeConnection(conn, true, true, &taken);
        DetachedConnection* d = new DetachedConnection{};
        CopyText(d->section, _countof(d->section), conn->m_szSection);
        d->websocket = taken.websocket;
        d->connection = taken.connection;
        d->session = taken.session;
        d->receiver = taken.receiver;
        if (d->websocket && conn->m_hWireLock)
            DuplicateHandle(GetCurrentProcess(), conn->m_hWireLock, GetCurrentProcess(), &d->wire, 0, FALSE,
                            DUPLICATE_SAME_ACCESS);
        LogLine(3, L"Func.CloseWebSocket.End");
        if (!d->websocket && !d->connection && !d->session && !d->receiver) {
            delete d;
            continue;
        }
        // Both connections close at once, each on a thread of its own that holds the library.
        HMODULE pin = PinOwnModule();
        HANDLE closer = CreateThread(nullptr, 0, CloseDetached, d, 0, nullptr);
        if (closer) {
            closers.push_back(closer);
            names.push_back(conn->m_szSection);
        } else {
            LogLine(0, L"Func.CloseConnectionsWithin.Error.CreateThread %s", PluginSupport::GetErrorText(0));
            if (pin)
                FreeLibrary(pin);
            // Not closed here: the close may wait on the PBX, and the bound is the caller's.
            if (d->wire)
                ::CloseHandle(d->wire);
            delete d;
        }
    }
    DoEnableControls();
    for (size_t i = 0; i < closers.size(); ++i) {
        DWORD elapsed = GetTickCount() - start;
        if (!WaitForThreadEnd(closers[i], elapsed >= milliseconds ? 0 : milliseconds - elapsed))
            LogLine(0, L"Func.CloseConnectionsWithin.Error.%s connection not closed in %u ms, left to close by itself",
                    names[i], milliseconds);
        ::CloseHandle(closers[i]);
    }
}

DWORD WINAPI MonitorThread(LPVOID param)
{
    CInnovaphoneVars* conn = static_cast<CInnovaphoneVars*>(param);
    LogLine(3, L"Func.MonitorThread.Begin.%s", conn->m_szSection);
    // The thread reads the websocket it was started for, as long as it is the connection's
    // receive thread: a thread that a stop gave up on never reads the next websocket.
    const DWORD self = GetCurrentThreadId();
    EnterCriticalSection(&conn->m_csHandles);
    HINTERNET websocket = conn->m_hWebSocketHandle;
    LeaveCriticalSection(&conn->m_csHandles);
    static thread_local BYTE buffer[kReceiveBytes];
    static thread_local BYTE overflow[kReceiveBytes];
    static thread_local wchar_t text[kReceiveBytes];
    while (websocket && conn->m_dwMonitorThId == self) {
        memset(buffer, 0, sizeof buffer);
        // One byte stays free for the terminator of a full buffer.
        DWORD space = kReceiveBytes - 1;
        DWORD total = 0, read = 0, tooLong = 0, error = 0;
        WINHTTP_WEB_SOCKET_BUFFER_TYPE type = WINHTTP_WEB_SOCKET_UTF8_MESSAGE_BUFFER_TYPE;
        do {
            BYTE* target = space ? buffer + total : overflow;
            DWORD room = space ? space : sizeof overflow;
            read = 0;
            error = g_pfnWebSocketReceive(websocket, target, room, &read, &type);
            if (error != NO_ERROR)
                break;
            if (space) {
                total += read;
                space -= read;
            } else {
                tooLong += read;
            }
        } while (type == WINHTTP_WEB_SOCKET_UTF8_FRAGMENT_BUFFER_TYPE);

        if (error != NO_ERROR) {
            if (conn->m_dwMonitorThId != self)
                break;  // being stopped: the stopper closes the handles
            LogLine(0, L"Func.MonitorThread.Error.%s receive %d %s", conn->m_szSection, error,
                    PluginSupport::GetErrorText(error));
            // The connection is gone: no close handshake, which would wait for a close frame
            // that cannot come (under Wine up to the receive timeout); the handle only.
            EnterCriticalSection(&conn->m_csHandles);
            if (conn->m_hWebSocketHandle == websocket)
                conn->m_hWebSocketHandle = nullptr;
            else
                websocket = nullptr;
            LeaveCriticalSection(&conn->m_csHandles);
            if (websocket)
                WinHttpCloseHandle(websocket);
            CloseWebSocket(conn, FALSE);
            OnConnectionLost(conn);
            break;
        }
        if (tooLong) {
            LogLine(0, L"Func.MonitorThread.Error.%s message of %u bytes dropped", conn->m_szSection, total + tooLong);
        } else if (total) {
            if (type == WINHTTP_WEB_SOCKET_BINARY_MESSAGE_BUFFER_TYPE) {
                LogLine(0, L"Func.MonitorThread.Error.Binary");
            } else if (type == WINHTTP_WEB_SOCKET_BINARY_FRAGMENT_BUFFER_TYPE) {
                LogLine(0, L"Func.MonitorThread.Error.Binary Fragment");
            } else if (type == WINHTTP_WEB_SOCKET_UTF8_MESSAGE_BUFFER_TYPE) {
                memset(text, 0, sizeof text);
                // The whole buffer is the room: up to 8,191 units and the terminator, which
                // the count of the converted text includes.
                int converted = MultiByteToWideChar(CP_UTF8, 0, (const char*)buffer, -1, text, kReceiveBytes);
                if (!converted) {
                    LogLine(0, L"Func.MonitorThread.Error.%s message of %u bytes not converted %s", conn->m_szSection,
                            total, PluginSupport::GetErrorText(GetLastError()));
                } else {
                    LogLine(4, L"Func.MonitorThread.Info.%s<--: %s", conn->m_szSection, RedactSecrets(text));
                    EnterCriticalSection(&g_csDispatch);
                    // A thread that a stop left to end by itself dispatches nothing more.
                    if (conn->m_dwMonitorThId == self)
                        DispatchMessages(conn, text);
                    LeaveCriticalSection(&g_csDispatch);
                }
            }
        } else if (type == WINHTTP_WEB_SOCKET_CLOSE_BUFFER_TYPE) {
            if (conn->m_dwMonitorThId != self)
                break;
            LogLine(1, L"Func.MonitorThread.Warning.Websocket closed");
            CloseWebSocket(conn, FALSE);
            OnConnectionLost(conn);
            break;
        }
        WaitForSingleObject(conn->m_hStopEvent, 10);
    }
    LogLine(3, L"Func.MonitorThread.End.%s", conn->m_szSection);
    // The reference its starter took for it.
    if (HMODULE module = OwnModule())
        FreeLibraryAndExitThread(module, 0);
    return 0;
}

namespace {

// A request longer than this is refused rather than sent: no PBX request comes near it.
constexpr size_t kMaxRequestBytes = 65536;
// How long a request without an answer wait waits for the wire at most.
constexpr DWORD kWireWait = 1000;

volatile LONG g_lNextSource;

// The wire form of a request: one byte per unit (texts beyond ASCII are UTF-8 units already).
// False, with the reason, when the text cannot go whole: too long, a unit that is no byte, or
// bytes that are no UTF-8 (a text message must be, and a peer fails the connection else).
bool ToWireBytes(const std::wstring& text, std::string* bytes, wchar_t* why, size_t whySize)
{
    if (text.size() > kMaxRequestBytes) {
        FormatW(why, whySize, L"%u characters, more than %u", (unsigned)text.size(), (unsigned)kMaxRequestBytes);
        return false;
    }
    bytes->resize(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] > 0xFF) {
            FormatW(why, whySize, L"character U+%04X at %u is no byte", (unsigned)text[i], (unsigned)i);
            return false;
        }
        (*bytes)[i] = (char)text[i];
    }
    if (!bytes->empty() &&
        !MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes->data(), (int)bytes->size(), nullptr, 0)) {
        FormatW(why, whySize, L"its bytes are no UTF-8");
        return false;
    }
    return true;
}

// The wire bytes (UTF-8, checked by ToWireBytes) as the text they are, for the log: a name
// beyond ASCII shows as itself, not as its UTF-8 bytes one per character.
std::wstring WireText(const std::string& bytes)
{
    std::wstring text;
    int length = bytes.empty() ? 0 : MultiByteToWideChar(CP_UTF8, 0, bytes.data(), (int)bytes.size(), nullptr, 0);
    if (length > 0) {
        text.resize(length);
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), (int)bytes.size(), &text[0], length);
    }
    return text;
}

// A request that waits carries a "src" of its own, which the PBX echoes in its result; one
// that names its own keeps it. mt and src receive the request's.
std::wstring WithSource(const wchar_t* text, bool waits, wchar_t* mt, size_t mtSize, wchar_t* src, size_t srcSize)
{
    mt[0] = src[0] = L'\0';
    std::wstring request = text;
    if (!waits)
        return request;
    CJsonParserBase parsed;
    if (!parsed.Parse(text))
        return request;  // goes as it is; no result can be told apart
    parsed.GetString(mt, mtSize, L"mt");
    parsed.GetString(src, srcSize, L"src");
    if (src[0])
        return request;
    size_t brace = request.find(L'{');
    if (brace == std::wstring::npos)
        return request;
    FormatW(src, srcSize, L"orvix-%u", (unsigned)InterlockedIncrement(&g_lNextSource));
    size_t next = request.find_first_not_of(L" \t\r\n", brace + 1);
    bool empty = next != std::wstring::npos && request[next] == L'}';
    std::wstring member = L"\"src\":\"" + std::wstring(src) + (empty ? L"\"" : L"\",");
    request.insert(brace + 1, member);
    return request;
}

// Takes the connection's wire, waiting at most milliseconds (or until the plug-in stops).
bool TakeWire(CInnovaphoneVars* conn, DWORD start, DWORD milliseconds)
{
    HANDLE handles[2] = {conn->m_hWireLock, g_hStopWaits};
    for (;;) {
        DWORD elapsed = g_pfnWaitClock() - start;
        DWORD r = g_pfnWaitForAny(2, handles, elapsed >= milliseconds ? 0 : milliseconds - elapsed);
        if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0)
            return true;
        if (r != WAIT_TIMEOUT || elapsed >= milliseconds)
            return false;
    }
}

// Sends one request and waits for its own answer up to milliseconds of the wait clock; the
// locks are held only to copy, never across the send (a PBX that stops reading blocks the
// sender alone, and a close ends the send).
BOOL SendAndWait(CInnovaphoneVars* conn, const wchar_t* text, DWORD milliseconds)
{
    DWORD start = g_pfnWaitClock();
    if (!conn->m_hWebSocketHandle) {
        // Nothing goes out, so there is nothing to wait for.
        LogLine(1, L"Func.SendBuffer.Warning.%s not connected, request not sent", conn->m_szSection);
        LogLine(3, L"Func.SendBuffer.End.Result %d", 0);
        return FALSE;
    }
    wchar_t mt[64], src[96], why[128];
    std::wstring request = WithSource(text, milliseconds != 0, mt, _countof(mt), src, _countof(src));
    std::string bytes;
    if (!ToWireBytes(request, &bytes, why, _countof(why))) {
        LogLine(0, L"Func.SendBuffer.Error.%s request not sent: %s", conn->m_szSection, why);
        LogLine(3, L"Func.SendBuffer.End.Result %d", 0);
        return FALSE;
    }
    // Registered before the send: the answer may come before the send returns.
    int slot = milliseconds ? BeginAnswerWait(conn, mt, src) : -1;
    conn->m_bAnswer = 0;
    DWORD error = ERROR_INVALID_HANDLE;
    bool sent = false;
    if (TakeWire(conn, start, milliseconds ? milliseconds : kWireWait)) {
        EnterCriticalSection(&conn->m_csHandles);
        HINTERNET websocket = conn->m_hWebSocketHandle;
        LeaveCriticalSection(&conn->m_csHandles);
        if (websocket) {
            error = g_pfnWebSocketSend(websocket, WINHTTP_WEB_SOCKET_UTF8_MESSAGE_BUFFER_TYPE, &bytes[0],
                                       (DWORD)bytes.size());
            sent = error == NO_ERROR;
            LogLine(3, L"Func.SendBuffer.Info.%s -->: %s %d Bytes", conn->m_szSection,
                    RedactSecrets(WireText(bytes).c_str()), (int)bytes.size());
            if (!sent)
                LogLine(0, L"Func.SendBuffer.Error.%s %d %s", conn->m_szSection, error, PluginSupport::GetErrorText(error));
        } else {
            LogLine(1, L"Func.SendBuffer.Warning.%s not connected, request not sent", conn->m_szSection);
        }
        ReleaseMutex(conn->m_hWireLock);
    } else {
        LogLine(0, L"Func.SendBuffer.Error.%s request not sent: an earlier one is still on its way", conn->m_szSection);
    }
    BOOL answer = FALSE;
    if (slot >= 0)
        answer = FinishAnswerWait(slot, start, sent ? milliseconds : 0);
    LogLine(3, L"Func.SendBuffer.End.Result %d", answer);
    return answer;
}

}  // namespace

BOOL SendBuffer(CInnovaphoneVars* conn, DWORD milliseconds)
{
    // The text is taken under its lock; a writer of m_szSend holds the same lock.
    EnterCriticalSection(&conn->m_csSend);
    std::wstring text = conn->m_szSend;
    LeaveCriticalSection(&conn->m_csSend);
    return SendAndWait(conn, text.c_str(), milliseconds);
}

BOOL SendRequest(CInnovaphoneVars* conn, const wchar_t* text, DWORD milliseconds)
{
    return SendAndWait(conn, text ? text : L"", milliseconds);
}

void WaitForAnswer(CInnovaphoneVars* conn, DWORD milliseconds)
{
    DWORD start = g_pfnWaitClock();
    while (!conn->m_bAnswer) {
        DWORD elapsed = g_pfnWaitClock() - start;
        if (elapsed >= milliseconds)
            break;
        DWORD left = milliseconds - elapsed;
        if (g_pfnWaitForAny(1, &g_hStopWaits, left < 10 ? left : 10) != WAIT_TIMEOUT)
            break;
    }
}

int WaitForText(const wchar_t* text, DWORD seconds)
{
    // The count is of seconds; the text is looked at every 50 ms, the bound is the clock's.
    DWORD start = g_pfnWaitClock();
    DWORD milliseconds = seconds > MAXDWORD / 1000 ? MAXDWORD : seconds * 1000;
    while (!*(volatile const wchar_t*)text) {
        DWORD elapsed = g_pfnWaitClock() - start;
        if (elapsed >= milliseconds)
            break;
        DWORD left = milliseconds - elapsed;
        if (g_pfnWaitForAny(1, &g_hStopWaits, left < 50 ? left : 50) != WAIT_TIMEOUT)
            break;
    }
    Sleep(10);
    return 0;
}

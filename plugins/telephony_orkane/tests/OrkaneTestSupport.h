// What the telephony plug-in's tests against the fake PBX (scripts/with-fake-pbx) share:
// steering the PBX, holding a thread at a seam until the test lets it go on, and finding the
// dialogs a thread shows.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

#include "bus/BusMessage.h"
#include "bus/LogLine.h"
#include "foundation/Format.h"
#include "plugins/telephony_orkane/InnovaphoneVars.h"
#include "plugins/telephony_orkane/PbxWebsocket.h"
#include "tests/support/TestSupport.h"

namespace orkane_test {

// The fake PBX's log file (one JSON record a line).
inline std::wstring PbxLogPath()
{
    wchar_t log[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"FAKE_PBX_LOG", log, _countof(log));
    return log;
}

// Points the module's connections at the fake PBX that scripts/with-fake-pbx started, and its
// bus messages and log lines at the test's host window. Fails the test without that PBX.
inline void UseFakePbx(HWND host)
{
    wchar_t port[16] = L"";
    ASSERT_NE(0u, GetEnvironmentVariableW(L"FAKE_PBX_PORT", port, _countof(port)))
        << "run through scripts/with-fake-pbx";
    FormatW(g_szBaseURL, _countof(g_szBaseURL), L"ws://127.0.0.1:%s", port);
    g_hWndParent = host;
    g_dwGlobalDebugLevel = 5;
    SetBusSenderName(L"PLUGINTELEPHONYORKANE");
    SetLogModuleName(L"PLUGINTELEPHONYORKANE");
}

// Steers the PBX over a connection of the test's own: {"mt":"FakePbx",<members>,"run":[..]}
// and waits (bounded) for the marker the PBX sends after the steps (unless a step drops it).
inline bool SteerPbx(CInnovaphoneVars* control, const wchar_t* members, const wchar_t* steps = L"",
                     bool marker = true)
{
    if (!control->m_hWebSocketHandle) {
        BuildWebsocketURL(control, L"APPS/websocket");
        if (!control->m_hWebSocketHandle)
            return false;
    }
    control->m_szBuild[0] = L'\0';
    wchar_t text[1024];
    FormatW(text, _countof(text), L"{\"mt\":\"FakePbx\"%s%s,\"run\":[%s%s%s]}", *members ? L"," : L"", members,
            steps, *steps && marker ? L"," : L"",
            marker ? L"{\"send\":{\"mt\":\"CheckBuildResult\",\"build\":\"done\"}}" : L"");
    SendRequest(control, text, 0);
    if (!marker)
        return true;
    DWORD start = GetTickCount();
    while (wcscmp(control->m_szBuild, L"done") && GetTickCount() - start < 5000)
        testing_support::PumpFor(10);
    return !wcscmp(control->m_szBuild, L"done");
}

// Pumps until a held call has been entered (bounded); true once it has.
inline bool WaitEntered(HANDLE entered)
{
    const DWORD start = GetTickCount();
    while (WaitForSingleObject(entered, 0) != WAIT_OBJECT_0 && GetTickCount() - start < 20000)
        testing_support::PumpFor(20);
    return WaitForSingleObject(entered, 0) == WAIT_OBJECT_0;
}

// A seam's hold, one per Tag: once armed, the first thread that calls Hold waits there until
// released (at most a minute); every other call goes on at once.
template <int Tag>
struct HoldPoint {
    static void Hold()
    {
        if (InterlockedExchange(&s_armed, 0)) {
            s_thread = GetCurrentThreadId();
            SetEvent(s_entered);
            WaitForSingleObject(s_release, 60000);
        }
    }
    static void Arm()
    {
        if (!s_entered)
            s_entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!s_release)
            s_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ResetEvent(s_entered);
        ResetEvent(s_release);
        s_thread = 0;
        InterlockedExchange(&s_armed, 1);
    }
    // Disarms, and lets a held thread go on.
    static void Release()
    {
        InterlockedExchange(&s_armed, 0);
        if (s_release)
            SetEvent(s_release);
    }
    static inline volatile LONG s_armed;
    static inline volatile DWORD s_thread;  // the held thread
    static inline HANDLE s_entered;
    static inline HANDLE s_release;
};

// Runs a function on a thread of its own.
inline DWORD WINAPI RunFunction(LPVOID param)
{
    (*static_cast<std::function<void()>*>(param))();
    return 0;
}

inline BOOL CALLBACK CountBox(HWND window, LPARAM count)
{
    wchar_t name[16] = L"";
    if (GetClassNameW(window, name, _countof(name)) && !wcscmp(name, L"#32770") && IsWindowVisible(window))
        ++*reinterpret_cast<size_t*>(count);
    return TRUE;
}

// The visible dialogs and message boxes (class "#32770") that the thread has open.
inline size_t OpenBoxesOf(DWORD thread)
{
    size_t n = 0;
    EnumThreadWindows(thread, CountBox, reinterpret_cast<LPARAM>(&n));
    return n;
}

inline BOOL CALLBACK CountOwnBox(HWND window, LPARAM count)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId() ? CountBox(window, count) : TRUE;
}

// The visible dialogs and message boxes of this process.
inline size_t OpenBoxesOfProcess()
{
    size_t n = 0;
    EnumWindows(CountOwnBox, reinterpret_cast<LPARAM>(&n));
    return n;
}

}  // namespace orkane_test

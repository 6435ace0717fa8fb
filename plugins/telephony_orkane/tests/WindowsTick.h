// Windows' timer for the connection layer's tests, through the wait seams of TelephonySeams.h.
#pragma once

#include <windows.h>

#include "plugins/telephony_orkane/TelephonySeams.h"

// Windows' timer as the connection layer's waits meet it, on a clock of its own: every wait
// that times out lasts whole ticks of 15.625 ms, at least one, and the clock moves by the
// tick. A bound kept by counting short waits thus overshoots as on Windows, while Wine's
// exact waits would hide it. The real objects are still looked at on every wait.
class WindowsTick {
public:
    WindowsTick()
    {
        s_now = 1000000;
        m_clock = g_pfnWaitClock;
        m_wait = g_pfnWaitForAny;
        g_pfnWaitClock = Clock;
        g_pfnWaitForAny = Wait;
    }
    ~WindowsTick()
    {
        g_pfnWaitClock = m_clock;
        g_pfnWaitForAny = m_wait;
    }
    WindowsTick(const WindowsTick&) = delete;
    WindowsTick& operator=(const WindowsTick&) = delete;
    static DWORD Now() { return (DWORD)(s_now / 1000); }

private:
    static DWORD WINAPI Clock() { return Now(); }
    static DWORD WINAPI Wait(DWORD count, const HANDLE* handles, DWORD milliseconds)
    {
        DWORD r = WaitForMultipleObjects(count, handles, FALSE, milliseconds ? 1 : 0);
        if (r != WAIT_TIMEOUT || !milliseconds)
            return r;
        // In microseconds: whole ticks of 15,625 covering the wait.
        LONGLONG wanted = (LONGLONG)milliseconds * 1000;
        LONGLONG ticks = (wanted + 15624) / 15625;
        InterlockedExchangeAdd64(&s_now, ticks * 15625);
        return WAIT_TIMEOUT;
    }
    inline static volatile LONGLONG s_now;
    DWORD (WINAPI* m_clock)();
    DWORD (WINAPI* m_wait)(DWORD, const HANDLE*, DWORD);
};

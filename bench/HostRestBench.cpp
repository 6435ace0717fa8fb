// The host at rest: the CPU time it takes while idle, and its memory and handle count, beside
// the same figures of a minimal window program under the same Wine (whose own share of both is
// large). Memory is the process's resident anonymous memory as Linux sees it, the nearest
// figure to private bytes that Wine gives. Wine's share of it grows with every DLL a process
// loads, so memory is also set against a minimal window program that has loaded the same
// system DLLs as the host (taken from the host once it has settled): the difference is the
// host's own share, and the goal is judged on that.
//
//   HostRestBench [idle seconds] [bare]
// With "bare" the host runs without plug-ins (its own share of the figures).
#include <windows.h>

#include <cstdio>

#include "bench/BenchStats.h"
#include "bench/DllTwin.h"
#include "bench/HostRun.h"
#include "bench/ProcessFigures.h"
#include "tests/support/TestSupport.h"

namespace {

struct Rest {
    double cpuSeconds = -1;     // from the process's 10 ms ticks
    double threadSeconds = -1;  // its threads' run time in nanoseconds
    int threadsGone = 0;        // threads that ended within the idle time (not in threadSeconds)
    double privateMb = -1;
    DWORD handles = 0;
    int threads = -1;
};

// Without a program (a process of Wine's own) only the CPU figures are taken.
Rest Measure(const bench::Program* program, int linuxPid, double idleSeconds)
{
    Rest rest;
    if (!linuxPid)
        return rest;
    // Let the start-up settle (timers, the plug-ins' first work) before the idle window.
    Sleep(3000);
    double before = bench::LinuxCpuSeconds(linuxPid);
    auto threads = bench::LinuxThreadCpuNs(linuxPid);
    Sleep(static_cast<DWORD>(idleSeconds * 1000));
    rest.cpuSeconds = bench::LinuxCpuSeconds(linuxPid) - before;
    auto after = bench::LinuxThreadCpuNs(linuxPid);
    if (!threads.empty() && !after.empty())
        rest.threadSeconds = bench::ThreadCpuSecondsBetween(threads, after, &rest.threadsGone);
    rest.privateMb = bench::LinuxAnonymousMb(linuxPid);
    rest.handles = program ? bench::HandleCount(program->Id()) : 0;
    rest.threads = bench::LinuxThreads(linuxPid);
    return rest;
}

struct MeasureArgs {
    const bench::Program* program;
    int linuxPid;
    double idle;
    Rest* rest;
};

DWORD WINAPI MeasureThread(void* param)
{
    auto* a = static_cast<MeasureArgs*>(param);
    *a->rest = Measure(a->program, a->linuxPid, a->idle);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    double idle = argc > 1 ? _wtof(argv[1]) : 60;
    bench::RunningStateGuard quiet;
    bool bare = argc > 2 && lstrcmpW(argv[2], L"bare") == 0;
    bench::HostFolder folder(L"bench_rest", bare);
    bench::Program host, minimal;
    if (!host.Start(folder.Exe()) || !bench::WaitAnsweringWindow(host, bench::kHostClass, bench::kHostMarker, 60000)) {
        fprintf(stderr, "HostRestBench: the host did not start\n");
        return 1;
    }
    if (!minimal.Start(testing_support::ProgramFolder() + L"MinimalWindow.exe") ||
        !bench::WaitAnsweringWindow(minimal, L"OrvixBenchMinimal", 0, 60000)) {
        fprintf(stderr, "HostRestBench: the minimal program did not start\n");
        return 1;
    }
    int hostPid = bench::FindLinuxProcess(folder.Exe());
    // The host's DLLs once its start-up (and the plug-ins' first work) has settled.
    Sleep(3000);
    bench::DllTwin twin;
    if (!twin.Start(host.Id(), hostPid)) {
        fprintf(stderr, "HostRestBench: the program with the host's system DLLs did not start\n");
        return 1;
    }
    // All three idle side by side over the same seconds; beside them the prefix's Wine server
    // and explorer (the tray), which work for every program of the prefix, the host among them.
    Rest m, t, server, explorer;
    MeasureArgs args[] = {{&minimal, bench::FindLinuxProcess(L"MinimalWindow.exe"), idle, &m},
                          {&twin.program(), twin.LinuxPid(), idle, &t},
                          {nullptr, bench::FindLinuxProcess(L"wineserver"), idle, &server},
                          {nullptr, bench::FindLinuxProcess(L"explorer.exe"), idle, &explorer}};
    HANDLE threads[_countof(args)];
    for (size_t i = 0; i < _countof(args); ++i)
        threads[i] = CreateThread(nullptr, 0, MeasureThread, &args[i], 0, nullptr);
    Rest h = Measure(&host, hostPid, idle);
    WaitForMultipleObjects(_countof(args), threads, TRUE, INFINITE);
    for (HANDLE thread : threads)
        CloseHandle(thread);
    std::string source;
    size_t dllsAtEnd = bench::LoadedSystemDlls(host.Id(), hostPid, &source).size();
    if (dllsAtEnd != twin.Named())
        fprintf(stderr, "HostRestBench: the host had %u system DLLs at the start of the idle time, %u at its end\n",
                static_cast<unsigned>(twin.Named()), static_cast<unsigned>(dllsAtEnd));

    std::string plugins = folder.HasInfo() ? "PluginInfoVisette" : "";
    if (folder.HasTelephony())
        plugins += plugins.empty() ? "PluginTelephonyOrkane" : " and PluginTelephonyOrkane";
    if (plugins.empty())
        plugins = "no plug-ins";
    if (h.cpuSeconds < 0 || m.cpuSeconds < 0) {
        fprintf(stderr, "HostRestBench: no CPU figures (is /proc reachable through Z:?)\n");
        return 1;
    }
    // The verdict is judged on the threads' run time in nanoseconds: at 0.1 % of a core, one
    // 10 ms tick of the process figure is a sixth of the goal over a minute.
    bool fine = h.threadSeconds >= 0 && m.threadSeconds >= 0;
    double share = (fine ? h.threadSeconds : h.cpuSeconds) / idle * 100;
    std::string what = std::string("idle host with ") + plugins + bench::Fmt(", %.0f s", idle) +
                       (fine ? " (its threads' run time, to the nanosecond)" : " (10 ms ticks)") +
                       (folder.HasInfo() ? std::string("; ") + bench::kEmptyCardNote : "");
    std::string figure = bench::Fmt("%.3f %% of one core", share) +
                         bench::Fmt(" (%.0f threads", h.threads) +
                         (h.threadsGone ? bench::Fmt(", %.0f ended within the time and not counted", h.threadsGone) : "") +
                         bench::Fmt("; in 10 ms ticks %.3f %%)", h.cpuSeconds / idle * 100);
    auto percent = [&](const Rest& r) {
        return r.threadSeconds >= 0 ? bench::Fmt("%.3f %%", r.threadSeconds / idle * 100) : std::string("unknown");
    };
    bench::Row(bare ? "P4 (host alone)" : "P4", what, figure, "minimal window program " + percent(m), -1, "< 0.1 %",
               share < 0.1,
               "left out: what the Wine server and explorer (the tray) do for the host; over the same seconds the "
               "prefix's Wine server ran " + percent(server) + " and explorer " + percent(explorer) +
                   " of one core, for every program of the prefix");
    // Of the host's own share: its program and plug-in files, which Wine reads into private
    // memory whole (their sections are not page-aligned in the file).
    double images = bench::LinuxAnonymousMbWithin(hostPid, bench::OwnModuleRanges(host.Id()));
    double dlls = twin.DllsMb();
    double own = h.privateMb - dlls;
    bench::Row(bare ? "P7 (host alone)" : "P7",
               "private memory (resident anonymous) and handles of the host at rest with " + plugins +
                   (folder.HasInfo() ? std::string("; ") + bench::kEmptyCardNote : ""),
               bench::Fmt("host %.1f MB, ", h.privateMb) + bench::Fmt("%.0f handles, ", static_cast<double>(h.handles)) +
                   bench::Fmt("%.0f threads; ", h.threads) + bench::Fmt("host minus its DLL twin %.1f MB", own) +
                   bench::Fmt(" (its program and plug-in files %.1f MB)", images),
               std::string("DLL twin: ") + bench::Fmt("minimal window program with the host's %.0f system DLLs ", twin.Named()) +
                   bench::Fmt("%.1f MB", t.privateMb) + bench::Fmt(" (%.1f MB without its own file), ", dlls) +
                   bench::Fmt("%.0f handles, ", static_cast<double>(t.handles)) +
                   bench::Fmt("%.0f thread", t.threads) + (t.threads == 1 ? "" : "s") +
                   bench::Fmt("; without the DLLs %.1f MB, ", m.privateMb) +
                   bench::Fmt("%.0f handles", static_cast<double>(m.handles)),
               -1, "host minus its DLL twin ≤ 10 MB", h.privateMb >= 0 && dlls >= 0 && own <= 10,
               bench::Fmt("raw %.1f MB against 10 MB ", h.privateMb) + (h.privateMb <= 10 ? "(met)" : "(over)"));
    bench::SendText(bench::WaitAnsweringWindow(host, bench::kHostClass, bench::kHostMarker, 1000),
                    bench::BusText(L"10", {}), 10000);
    host.WaitExit(30000);
    PostMessageW(bench::WaitAnsweringWindow(minimal, L"OrvixBenchMinimal", 0, 1000), WM_CLOSE, 0, 0);
    minimal.WaitExit(10000);
    return 0;
}

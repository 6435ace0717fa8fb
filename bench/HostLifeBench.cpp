// The host's start and end against a minimal window program started and ended the same way:
//   start: CreateProcess until the program's window answers a sent message (its thread pumps
//          messages, which for the host means its start-up has reached the message loop);
//   end:   the end request (the program-end bus text by WM_SETTEXT for the host, WM_CLOSE for
//          the minimal program) until the process is gone.
// Runs alternate; the figures are the medians. The start's goal figure is the host's start
// beyond its fixed pauses against the minimal program built with the host's imports of the OLE
// and common-controls libraries, which makes the host entry's calls into them before its
// window (MinimalOleWindow.exe): process creation, Wine's loader and those libraries are paid
// on both sides. Beside it the plain minimal program and the minimal program loading the
// host's system DLLs first (its DLL twin).
//
//   HostLifeBench [runs] [seconds to stay up before the end request] [bare|loggedin]
// With "bare" the host runs without plug-ins (its own share of the figures). With "loggedin"
// (through scripts/with-fake-pbx) only the end is measured, with both plug-ins logged in to
// the fake PBX: the telephony plug-in ends its monitoring (UserEnd) and closes both websockets
// on the way, which the fake PBX's log must show for every run.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchStats.h"
#include "bench/DllTwin.h"
#include "bench/HostRun.h"
#include "bench/BenchSocket.h"
#include "bench/LoggedInHost.h"
#include "bench/ProcessFigures.h"
#include "bench/reliability/PbxLog.h"
#include "tests/support/TestSupport.h"

namespace {

struct Life {
    double start = -1;
    double end = -1;
    double ended = -1;  // host only: until its report said ENDED
};

// The start-up's fixed pauses: Sleep(250) after loading the plug-ins and SleepPumping(250),
// which sleeps two rounds of 100 ms.
constexpr double kStartPauses = 0.450;

// From the end request sent at t1 until the host is gone (at most 30 s); life->end stays
// negative when it did not end. Where the time goes: the report says ENDED once the plug-ins
// are closed and unloaded, just before the process ends itself.
void WaitHostEnd(const bench::Program& host, bench::StatusReportWatch& watch, double t1, Life* life)
{
    while (!watch.Wait(host.Process(), 10) && bench::Now() - t1 < 30) {
        if (life->ended < 0 && bench::HostReportedStatus(host.Id()) == L"ENDED")
            life->ended = bench::Now() - t1;
    }
    if (WaitForSingleObject(host.Process(), 0) == WAIT_OBJECT_0)
        life->end = bench::Now() - t1;
}

// With dlls set and empty, the system DLLs the host has loaded once its loop runs are put in.
Life RunHost(bench::HostFolder& folder, double settle, std::vector<std::wstring>* dlls = nullptr)
{
    Life life;
    bench::Program host;
    bench::StatusReportWatch watch;
    double t0 = bench::Now();
    if (!host.Start(folder.Exe()))
        return life;
    HWND window = bench::WaitAnsweringWindow(host, bench::kHostClass, bench::kHostMarker, 60000);
    if (!window)
        return life;
    // The window answers already while the start-up pumps messages; the loop runs once the
    // status report says so.
    while (bench::HostReportedStatus(host.Id()) != L"OK") {
        if (watch.Wait(host.Process(), 10) || bench::Now() - t0 > 60)
            return life;
    }
    life.start = bench::Now() - t0;
    if (dlls && dlls->empty()) {
        std::string source;
        *dlls = bench::LoadedSystemDlls(host.Id(), bench::FindLinuxProcess(folder.Exe()), &source);
    }
    Sleep(static_cast<DWORD>(settle * 1000));
    std::wstring end = bench::BusText(L"10", {});
    double t1 = bench::Now();
    if (!bench::SendText(window, end, 10000))
        return life;
    WaitHostEnd(host, watch, t1, &life);
    return life;
}

// With a list file, the minimal program loads the DLLs it names before its window exists.
Life RunMinimal(const std::wstring& exe, double settle, const std::wstring& list = L"")
{
    Life life;
    bench::Program program;
    double t0 = bench::Now();
    if (!program.Start(exe, list))
        return life;
    HWND window = bench::WaitAnsweringWindow(program, L"OrvixBenchMinimal", 0, 60000);
    if (!window)
        return life;
    life.start = bench::Now() - t0;
    Sleep(static_cast<DWORD>(settle * 1000));
    double t1 = bench::Now();
    if (PostMessageW(window, WM_CLOSE, 0, 0) && program.WaitExit(30000) != STILL_ACTIVE)
        life.end = bench::Now() - t1;
    return life;
}

// Starts a host whose plug-ins log in to the fake PBX and lets it stay up `settle` seconds
// once its window answers; its window, or null with why naming what failed.
HWND StartLoggedIn(bench::LoggedInHost& host, double settle, std::string* why)
{
    if (!host.Start()) {
        *why = "no login";
        return nullptr;
    }
    HWND window = bench::WaitAnsweringWindow(host.program(), bench::kHostClass, bench::kHostMarker, 10000);
    if (!window) {
        *why = "no host window";
        return nullptr;
    }
    Sleep(static_cast<DWORD>(settle * 1000));
    return window;
}

// Sends the program-end text and waits for the host to be gone (life's end figures). False
// when the text was not taken; why names that, or that the host did not end.
bool EndHost(const bench::LoggedInHost& host, HWND window, Life* life, std::string* why)
{
    bench::StatusReportWatch watch;
    double t1 = bench::Now();
    if (!bench::SendText(window, bench::BusText(L"10", {}), 10000)) {
        *why = "the end text was not taken";
        return false;
    }
    WaitHostEnd(host.program(), watch, t1, life);
    if (life->end < 0)
        *why = "the host did not end";
    return true;
}

// The end of a host logged in to the fake PBX. The PBX's log from the end request on must hold
// a UserEnd and a close frame for each connection that was open then; why names what lacked.
Life RunLoggedIn(double settle, std::string* why)
{
    using reliability::PbxLine;
    Life life;
    bench::LoggedInHost host("HostLifeBench");
    HWND window = StartLoggedIn(host, settle, why);
    if (!window)
        return life;
    size_t from = reliability::ReadPbxLog().size();
    if (!EndHost(host, window, &life, why) || life.end < 0)
        return life;
    // The PBX writes a connection's closing once it has seen it: give its log a moment.
    DWORD start = GetTickCount();
    for (;;) {
        std::vector<PbxLine> log = reliability::ReadPbxLog();
        std::vector<int> open;
        bool userEnd = false;
        for (size_t i = 0; i < log.size(); ++i) {
            const PbxLine& l = log[i];
            if (l.kind == PbxLine::Open)
                open.push_back(l.conn);
            else if (l.kind == PbxLine::Closed && (i < from || l.code != 1006))
                open.erase(std::remove(open.begin(), open.end(), l.conn), open.end());
            else if (l.kind == PbxLine::Request && l.mt == "UserEnd" && i >= from)
                userEnd = true;
        }
        if (userEnd && open.empty())
            return life;
        if (GetTickCount() - start > 5000) {
            *why = std::string(userEnd ? "" : "no UserEnd; ") + std::to_string(open.size()) +
                   " connection(s) not closed by a close frame";
            life.end = -1;
            return life;
        }
        Sleep(20);
    }
}

// The row of an end figure: the host's ends against the minimal program's, with the text of
// what was measured before the run's figures.
// bound (seconds, 0 for none): the row is judged by it, the host gone within it in every run,
// instead of by P8's goal against the minimal program.
void EndRow(const std::string& id, const std::string& what, const std::vector<double>& hostEnd,
            const std::vector<double>& hostEnded, const std::vector<double>& minEnd, int runs, double bound = 0)
{
    double c = bench::Median(hostEnd), d = bench::Median(minEnd), longest = bench::Quantile(hostEnd, 1.0);
    bench::Row(id.c_str(), what + bench::Fmt("median of %.0f; max ", runs) + bench::Fmt("%.0f ms; ", longest * 1000) +
                       bench::Fmt("report said ENDED after %.0f ms)", bench::Median(hostEnded) * 1000),
               bench::Fmt("%.0f ms", c * 1000), bench::Fmt("WM_CLOSE to minimal program %.0f ms", d * 1000), c / d,
               bound ? bench::Fmt("host gone < %.1f s in every run", bound) : std::string("≤ 2× and < 1 s"),
               bound ? longest < bound : c / d <= 2 && c < 1.0);
}

int LoggedIn(int runs, double settle, const std::wstring& minimal)
{
    std::vector<double> hostEnd, hostEnded, minEnd;
    for (int i = 0; i < runs; ++i) {
        std::string why;
        Life h = RunLoggedIn(settle, &why);
        Life m = RunMinimal(minimal, settle);
        if (h.end < 0 || m.end < 0) {
            fprintf(stderr, "HostLifeBench: logged-in run %d failed (%s; minimal %.3f)\n", i, why.c_str(), m.end);
            return 1;
        }
        hostEnd.push_back(h.end);
        hostEnded.push_back(h.ended);
        minEnd.push_back(m.end);
    }
    EndRow("P8 (logged in)",
           "program-end text from another program until the host is gone, both plug-ins logged in to the fake PBX "
           "(UserEnd and both websockets closed by close frames in every run; ",
           hostEnd, hostEnded, minEnd, runs);
    return 0;
}

// The end of a logged-in host after the PBX went in one of three ways (the fake PBX's
// "freeze", "black_hole", "die"): from the program-end text until the host is gone.
struct DeadPbx {
    const char* id;
    const char* what;
    const char* step;
    const char* sign;  // the PBX log's line that tells the state has come
    DWORD settle;      // then this long for the plug-in to meet it
    bool back;         // the PBX serves again later ("back" in its log)
};

bool PbxLogHas(size_t from, const char* part)
{
    std::vector<reliability::PbxLine> log = reliability::ReadPbxLog();
    for (size_t i = from; i < log.size(); ++i)
        if (log[i].raw.find(part) != std::string::npos)
            return true;
    return false;
}

bool WaitPbxLog(size_t from, const char* part, DWORD milliseconds)
{
    DWORD start = GetTickCount();
    while (!PbxLogHas(from, part)) {
        if (GetTickCount() - start > milliseconds)
            return false;
        Sleep(20);
    }
    return true;
}

Life RunDeadPbx(const DeadPbx& d, double settle, std::string* why)
{
    Life life;
    {
        bench::BenchSocket reset;
        if (!reset.Connect(bench::FakePbxPort(), L"/PBX0/APPS/websocket") ||
            !reset.Send("{\"mt\":\"FakePbx\",\"reset\":true}")) {
            *why = "no control connection";
            return life;
        }
        Sleep(100);
    }
    bench::LoggedInHost host("HostLifeBench");
    HWND window = StartLoggedIn(host, settle, why);
    if (!window)
        return life;
    size_t from = reliability::ReadPbxLog().size();
    bench::BenchSocket control;
    if (!control.Connect(bench::FakePbxPort(), L"/PBX0/APPS/websocket") ||
        !control.Send(std::string("{\"mt\":\"FakePbx\",\"run\":[") + d.step + "]}")) {
        *why = "no control connection";
        return life;
    }
    if (!WaitPbxLog(from, d.sign, 15000)) {
        *why = std::string("no ") + d.sign + " in the PBX's log";
        return life;
    }
    Sleep(d.settle);
    if (!EndHost(host, window, &life, why))
        return life;
    // A frozen PBX takes no new connection: it is thawed over the one that froze it.
    if (!d.back)
        control.Send("{\"mt\":\"FakePbx\",\"reset\":true}");
    if (d.back && !WaitPbxLog(from, "\"event\": \"back\"", 20000)) {
        *why = "the PBX did not come back";
        life.end = -1;
    }
    return life;
}

int DeadPbxEnds(int runs, double settle, const std::wstring& minimal)
{
    const DeadPbx kinds[] = {
        {"P8 (logged in, PBX frozen)",
         "program-end text from another program until the host is gone, both plug-ins logged in, then the fake "
         "PBX frozen (\"freeze\": TCP open, nothing read or sent; ",
         "{\"freeze\":true}", "\"event\": \"frozen\"", 200, false},
        {"P8 (logged in, PBX black hole)",
         "the same, the fake PBX a black hole (\"black_hole\": every connection reset, the reconnect's handshake "
         "never answered; the end once the reconnect waits in it; ",
         "{\"black_hole\":5}", "\"event\": \"swallowed\"", 200, true},
        {"P8 (logged in, PBX dead)",
         "the same, the fake PBX's process dead (\"die\": every connection reset, its port closed; ",
         "{\"die\":3}", "\"event\": \"died\"", 500, true},
    };
    for (const DeadPbx& d : kinds) {
        std::vector<double> hostEnd, hostEnded, minEnd;
        for (int i = 0; i < runs; ++i) {
            std::string why;
            Life h = RunDeadPbx(d, settle, &why);
            Life m = RunMinimal(minimal, settle);
            if (h.end < 0 || m.end < 0) {
                fprintf(stderr, "HostLifeBench: %s run %d failed (%s; minimal %.3f)\n", d.id, i, why.c_str(), m.end);
                return 1;
            }
            hostEnd.push_back(h.end);
            hostEnded.push_back(h.ended);
            minEnd.push_back(m.end);
        }
        // The bound that matters with the PBX gone; P8's own goal is the logged-in row's.
        EndRow(d.id, d.what, hostEnd, hostEnded, minEnd, runs, 1.5);
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    int runs = argc > 1 ? _wtoi(argv[1]) : 10;
    double settle = argc > 2 ? _wtof(argv[2]) : 1.0;
    bench::RunningStateGuard quiet;
    if (argc > 3 && lstrcmpW(argv[3], L"loggedin") == 0) {
        if (!bench::FakePbxPort()) {
            fprintf(stderr, "HostLifeBench: \"loggedin\" runs through scripts/with-fake-pbx\n");
            return 2;
        }
        return LoggedIn(runs, settle, testing_support::ProgramFolder() + L"MinimalWindow.exe");
    }
    if (argc > 3 && lstrcmpW(argv[3], L"deadpbx") == 0) {
        if (!bench::FakePbxPort()) {
            fprintf(stderr, "HostLifeBench: \"deadpbx\" runs through scripts/with-fake-pbx\n");
            return 2;
        }
        return DeadPbxEnds(runs, settle, testing_support::ProgramFolder() + L"MinimalWindow.exe");
    }
    bool bare = argc > 3 && lstrcmpW(argv[3], L"bare") == 0;
    bench::HostFolder folder(L"bench_life", bare);
    std::wstring minimal = testing_support::ProgramFolder() + L"MinimalWindow.exe";
    std::wstring minimalOle = testing_support::ProgramFolder() + L"MinimalOleWindow.exe";
    std::vector<double> hostStart, hostEnd, hostEnded, minStart, minEnd, twinStart, oleStart, roundRatios;
    // Beside the minimal program, for the start: the same program loading the system DLLs the
    // host has loaded by the time its loop runs (its "DLL twin"): what Wine's loading and
    // initialising of those DLLs costs any program.
    std::vector<std::wstring> dlls;
    std::wstring list = folder.Folder() + L"dlls.txt";
    for (int i = 0; i < runs; ++i) {
        Life h = RunHost(folder, settle, &dlls);
        if (i == 0) {
            std::wstring text;
            for (const std::wstring& d : dlls)
                text += d + L"\n";
            HANDLE file = CreateFileW(list.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            DWORD written = 0;
            if (file != INVALID_HANDLE_VALUE) {
                WriteFile(file, text.c_str(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
                CloseHandle(file);
            }
        }
        Life o = RunMinimal(minimalOle, 0);
        Life m = RunMinimal(minimal, settle);
        Life t = RunMinimal(minimal, 0, L"\"" + list + L"\"");
        if (h.start < 0 || h.end < 0 || m.start < 0 || m.end < 0 || t.start < 0 || o.start < 0 || dlls.empty()) {
            fprintf(stderr,
                    "HostLifeBench: run %d failed (host %.3f/%.3f, minimal %.3f/%.3f, DLL twin %.3f, with OLE %.3f)\n", i,
                    h.start, h.end, m.start, m.end, t.start, o.start);
            return 1;
        }
        oleStart.push_back(o.start);
        roundRatios.push_back((h.start - kStartPauses) / o.start);
        twinStart.push_back(t.start);
        hostStart.push_back(h.start);
        hostEnd.push_back(h.end);
        hostEnded.push_back(h.ended);
        minStart.push_back(m.start);
        minEnd.push_back(m.end);
    }
    std::string plugins = folder.HasInfo() ? "PluginInfoVisette" : "";
    if (folder.HasTelephony())
        plugins += plugins.empty() ? "PluginTelephonyOrkane" : " and PluginTelephonyOrkane";
    if (plugins.empty())
        plugins = "no plug-ins";
    const char* id3 = bare ? "P3 (host alone)" : "P3";
    const char* id8 = bare ? "P8 (host alone)" : "P8";
    double a = bench::Median(hostStart), b = bench::Median(minStart), tw = bench::Median(twinStart);
    double ole = bench::Median(oleStart);
    double beyond = a - kStartPauses;
    std::vector<double> hostBeyond;
    for (double h : hostStart)
        hostBeyond.push_back(h - kStartPauses);
    // A figure's spread over the rounds: its quartiles and its whole range.
    auto spread = [](const std::vector<double>& v, double scale, const char* unit) {
        // Milliseconds whole, ratios to two places.
        const char* f = scale > 1 ? "%.0f" : "%.2f";
        return " (middle half " + bench::Fmt(f, bench::Quantile(v, 0.25) * scale) + "–" +
               bench::Fmt(f, bench::Quantile(v, 0.75) * scale) + unit + ", range " +
               bench::Fmt(f, bench::Quantile(v, 0) * scale) + "–" + bench::Fmt(f, bench::Quantile(v, 1) * scale) + unit +
               ")";
    };
    bench::Row(id3,
               "host start until its message loop runs, with " + plugins +
                   bench::Fmt(" (median of %.0f alternating rounds)", runs),
               bench::Fmt("%.0f ms", a * 1000) + bench::Fmt("; beyond its 450 ms of fixed pauses %.0f ms", beyond * 1000) +
                   spread(hostBeyond, 1000, " ms"),
               bench::Fmt("minimal program with the host's OLE and common-controls start (imports, OleInitialize, "
                          "InitCommonControlsEx) %.0f ms",
                          ole * 1000) +
                   spread(oleStart, 1000, " ms") + bench::Fmt("; plain minimal window program %.0f ms; ", b * 1000) +
                   bench::Fmt("its DLL twin (the host's %.0f system DLLs loaded) ", double(dlls.size())) +
                   bench::Fmt("%.0f ms", tw * 1000),
               // The goal is the start beyond its fixed pauses against the program that makes
               // the same library calls before its window.
               beyond / ole, "beyond the pauses ≤ 1.5×", beyond / ole <= 1.5,
               "round by round" + spread(roundRatios, 1, "×") + bench::Fmt("; the whole start %.2f× the plain minimal program; ", a / b) +
                   bench::Fmt("beyond the pauses %.2f× the plain minimal program, ", beyond / b) +
                   bench::Fmt("%.2f× its DLL twin", beyond / tw));
    EndRow(id8, "program-end text from another program until the host is gone, with " + plugins + " (", hostEnd,
           hostEnded, minEnd, runs);
    return 0;
}

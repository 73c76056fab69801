// What a person waits for before anything is installed, as talvo-qz7 runs:
// the program started afresh for every measurement, from its start to its
// end (or to the first transfer's start), against many simulated headsets
// at the pace of USB full speed (run inside qz7-sim --headsets 24
// --usb-timing full-speed; the headsets after the first N are unplugged).
// 24 is the most a program follows under the emulation (umockdev's preload
// keeps 50 device descriptors a process, the program two a headset).
//
//   Version              talvo-qz7 version: the program's own start and end
//   List/N, Check/N      list --json, check --json with N headsets (1 to 24)
//   Update/N             update --all --yes --json with N headsets, to its
//                        first transfer ("phase":"dsp"): the reading before it
//   NamedUpdate/alone    update --serial S --yes --json, S the only headset,
//                        to its first transfer
//   NamedUpdate/among_answering   the same with 16 headsets, all answering
//   NamedUpdate/beside_silent     the same with 16 headsets, the last of them
//                        answering nothing (a reply time-out is 5 s)
//   NamedList/...        list --serial S --json, as the Ansible collection
//                        reads the headsets in serials, in the same three
//                        settings
//
// Each is a child process with a history folder of its own. The summary sets
// each beside its baseline and goal; the curve of list over 1 to 24 headsets
// is printed with it.
#include "bench/RatioReporter.h"
#include "tests/support/SimControl.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <ostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int kMostHeadsets = 24;
constexpr int kFleet = 16;
// A reading is five exchanges of two 1 ms frames each.
constexpr double kReadingMs = 5 * 2.0;
const std::string kSerial = "QZ7-00012345-1";

double NowSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Runs talvo-qz7 ARGS with a history folder of its own; the seconds from its
// start to its end, or to the first line of its output that holds UNTIL
// (then it is killed). Negative when it could not be run or never printed
// UNTIL.
double RunTool(const std::vector<std::string> &args, const std::string &stateDir, const char *until = nullptr)
{
    int pipe[2];
    if (::pipe(pipe) < 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        if (std::strncmp(*e, "XDG_STATE_HOME=", 15) != 0)
            env.emplace_back(*e);
    }
    env.push_back("XDG_STATE_HOME=" + stateDir);
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = TALVO_CLI;
    std::vector<std::string> words = args;
    std::vector<char *> argv = {program.data()};
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    const double start = NowSeconds();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (spawned != 0) {
        ::close(pipe[0]);
        return -1;
    }
    double end = -1;
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe[0], buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
        if (until && out.find(until) != std::string::npos) {
            end = NowSeconds();
            ::kill(pid, SIGKILL);
            break;
        }
    }
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!until)
        end = NowSeconds();
    return end < 0 ? -1 : end - start;
}

// The simulator: headsets 1 to N plugged, the others not; SILENT (1 to N, 0
// for none) answers nothing, the others answer. Only what differs from the
// last call is changed.
bool Prepare(SimControl &sim, int headsets, int silent, benchmark::State &state)
{
    static std::vector<bool> plugged(kMostHeadsets + 1, true);
    static int lastSilent = 0;
    if (!SimControl::Available()) {
        state.SkipWithError("run inside qz7-sim --headsets 24 --usb-timing full-speed");
        return false;
    }
    bool ok = true;
    if (lastSilent != 0 && lastSilent != silent)
        ok = sim.Ok("@" + std::to_string(lastSilent) + " clear-faults");
    for (int k = 1; k <= kMostHeadsets && ok; ++k) {
        const bool want = k <= headsets;
        if (plugged[k] != want)
            ok = sim.Ok("@" + std::to_string(k) + (want ? " plug" : " unplug"));
        plugged[k] = want;
    }
    if (ok && silent != 0 && silent != lastSilent)
        ok = sim.Ok("@" + std::to_string(silent) + " fault silent");
    lastSilent = ok ? silent : 0;
    if (!ok)
        state.SkipWithError("the simulator refused its settings (twenty-four headsets at full-speed timing?)");
    return ok;
}

void Run(benchmark::State &state, int headsets, int silent, std::vector<std::string> args, const char *until)
{
    SimControl sim;
    QTemporaryDir stateDir;
    for (auto _ : state) {
        if (!Prepare(sim, headsets, silent, state))
            return;
        const double seconds = RunTool(args, stateDir.path().toStdString(), until);
        if (seconds < 0) {
            state.SkipWithError("talvo-qz7 could not be run, or did not get as far as expected");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["headsets"] = headsets;
}

void Version(benchmark::State &state)
{
    Run(state, 1, 0, {"version"}, nullptr);
}

void List(benchmark::State &state)
{
    Run(state, static_cast<int>(state.range(0)), 0, {"list", "--json"}, nullptr);
}

void Check(benchmark::State &state)
{
    Run(state, static_cast<int>(state.range(0)), 0, {"check", "--json"}, nullptr);
}

void Update(benchmark::State &state)
{
    Run(state, static_cast<int>(state.range(0)), 0, {"update", "--all", "--yes", "--json"}, "\"phase\":\"dsp\"");
}

// Where the headset named is read: alone, among 15 that answer, or among
// 15 of which the last answers nothing.
enum class Among { Alone, Answering, Silent };

void NamedUpdate(benchmark::State &state, Among among)
{
    Run(state, among == Among::Alone ? 1 : kFleet, among == Among::Silent ? kFleet : 0,
        {"update", "--serial", kSerial, "--yes", "--json"}, "\"phase\":\"dsp\"");
}

void NamedList(benchmark::State &state, Among among)
{
    Run(state, among == Among::Alone ? 1 : kFleet, among == Among::Silent ? kFleet : 0,
        {"list", "--serial", kSerial, "--json"}, nullptr);
}

void PrintSummary(std::ostream &out, const std::map<std::string, RatioReporter::Figures> &results)
{
    const auto ms = [&](const std::string &name) {
        const auto it = results.find(name);
        return it == results.end() ? 0.0 : it->second.realTime;
    };
    char line[512];
    const auto ratio = [&](const char *what, double ours, double base, const char *baseText, double goal) {
        if (ours <= 0 || base <= 0)
            return;
        const double r = ours / base;
        std::snprintf(line, sizeof line, "RATIO %-52s %.4f (%.1f / %.1f ms%s) goal <= %.2f: %s\n", what, r, ours, base,
                      baseText, goal, r <= goal ? "met" : "NOT met");
        out << line;
    };
    out << "\nReading N headsets at full-speed timing, talvo-qz7 list --json from its start to its end (medians):\n";
    for (int n : {1, 4, 8, 16, 24}) {
        const double t = ms("List/" + std::to_string(n));
        if (t <= 0)
            continue;
        std::snprintf(line, sizeof line, "  %2d headsets  %7.1f ms  %.2f x one\n", n, t, t / ms("List/1"));
        out << line;
    }
    ratio("Reading list 16 vs 1", ms("List/16"), ms("List/1"), "", 1.2);
    ratio("Reading check 16 vs 1", ms("Check/16"), ms("Check/1"), "", 1.2);
    ratio("Reading before update 16 vs 1 (to the transfer)", ms("Update/16"), ms("Update/1"), "", 1.2);
    ratio("Reading list 1 vs version + five exchanges", ms("List/1"), ms("Version") + kReadingMs,
          " = version + 10 ms", 1.2);
    // A silent headset beside the one named costs nothing more than one
    // that answers (it cost its 5 s reply time-out before).
    ratio("Named update --serial, one of 16 silent vs all answering", ms("NamedUpdate/beside_silent"),
          ms("NamedUpdate/among_answering"), "", 1.2);
    ratio("Named list --serial, one of 16 silent vs all answering", ms("NamedList/beside_silent"),
          ms("NamedList/among_answering"), "", 1.2);
    for (const char *what : {"NamedUpdate", "NamedList"}) {
        const double alone = ms(std::string(what) + "/alone"), silent = ms(std::string(what) + "/beside_silent");
        if (alone > 0 && silent > 0) {
            std::snprintf(line, sizeof line, "  (%s beside a silent one among 16 vs alone: %.4f, %.1f / %.1f ms; no goal)\n",
                          what, silent / alone, silent, alone);
            out << line;
        }
    }
}

const int kSummary = RatioReporter::AddSummary(PrintSummary);

} // namespace

BENCHMARK(Version)->Name("Version")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK(List)
    ->Name("List")
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Arg(24)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7);
BENCHMARK(Check)->Name("Check")->Arg(1)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK(Update)->Name("Update")->Arg(1)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK_CAPTURE(NamedUpdate, alone, Among::Alone)->Name("NamedUpdate/alone")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK_CAPTURE(NamedUpdate, among_answering, Among::Answering)->Name("NamedUpdate/among_answering")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK_CAPTURE(NamedUpdate, beside_silent, Among::Silent)->Name("NamedUpdate/beside_silent")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK_CAPTURE(NamedList, alone, Among::Alone)->Name("NamedList/alone")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK_CAPTURE(NamedList, among_answering, Among::Answering)->Name("NamedList/among_answering")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK_CAPTURE(NamedList, beside_silent, Among::Silent)->Name("NamedList/beside_silent")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);

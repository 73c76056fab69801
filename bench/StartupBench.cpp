// Start-up: from starting the utility's process to its agreement window
// painted, beside a bare Qt Widgets program that shows one empty dialog, and
// the same dialog with a line of text (the part of the start any window with
// text pays). All are startup_probe (see StartupProbe.cpp), started afresh
// for every measurement; the counter peak_rss_mb is the process's peak
// resident memory at that moment.
#include "bench/EventLoopProbe.h"
#include "bench/RatioReporter.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// Starts the probe and waits for its line; false when it gave none.
bool StartOnce(const char *variant, const std::string &instanceDir, double *seconds, double *peakMb)
{
    int pipe[2];
    if (::pipe(pipe) < 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);

    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        if (std::strncmp(*e, "TALVO_INSTANCE_DIR=", 19) != 0)
            env.emplace_back(*e);
    }
    env.push_back("TALVO_INSTANCE_DIR=" + instanceDir);
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = STARTUP_PROBE, flag = variant ? variant : "";
    std::vector<char *> argv = {path.data()};
    if (variant)
        argv.push_back(flag.data());
    argv.push_back(nullptr);

    const qint64 t0 = EventLoopProbe::NowNs();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (spawned != 0) {
        ::close(pipe[0]);
        return false;
    }
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(pipe[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    long long shownNs = 0;
    long peakKb = 0;
    if (std::sscanf(out.c_str(), "shown %lld %ld", &shownNs, &peakKb) != 2)
        return false;
    *seconds = (shownNs - t0) / 1e9;
    *peakMb = peakKb / 1024.0;
    return true;
}

// VARIANT: null for the utility, else the probe's option.
void Startup(benchmark::State &state, const char *variant)
{
    QTemporaryDir instances;
    double peak = 0;
    for (auto _ : state) {
        double seconds = 0;
        if (!StartOnce(variant, instances.path().toStdString(), &seconds, &peak)) {
            state.SkipWithError("the probe did not show its window");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["peak_rss_mb"] = peak;
}

// Against the goals: the time to the painted agreement and the peak memory,
// each over the bare program's.
void PrintSummary(std::ostream &out, const std::map<std::string, RatioReporter::Figures> &results)
{
    const auto ours = results.find("Startup/ours"), bare = results.find("Startup/bare");
    if (ours == results.end() || bare == results.end() || bare->second.realTime <= 0)
        return;
    const auto peak = [](const RatioReporter::Figures &f) {
        const auto it = f.counters.find("peak_rss_mb");
        return it == f.counters.end() ? 0.0 : it->second;
    };
    char line[512];
    const double time = ours->second.realTime / bare->second.realTime;
    std::snprintf(line, sizeof line, "RATIO Startup to the painted agreement vs bare  %.4f (%.1f / %.1f ms) goal <= 1.50: %s\n",
                  time, ours->second.realTime, bare->second.realTime, time <= 1.5 ? "met" : "NOT met");
    out << line;
    if (peak(bare->second) > 0) {
        const double memory = peak(ours->second) / peak(bare->second);
        std::snprintf(line, sizeof line, "RATIO Startup peak memory vs bare               %.4f (%.1f / %.1f MB) goal <= 1.30: %s\n",
                      memory, peak(ours->second), peak(bare->second), memory <= 1.3 ? "met" : "NOT met");
        out << line;
    }
    const auto text = results.find("Startup/bare_text");
    if (text != results.end() && text->second.realTime > 0) {
        std::snprintf(line, sizeof line,
                      "  (the bare dialog with a line of text: %.1f ms, %.1f MB; ours over it %.4f, %.4f; no goal)\n",
                      text->second.realTime, peak(text->second), ours->second.realTime / text->second.realTime,
                      peak(text->second) > 0 ? peak(ours->second) / peak(text->second) : 0.0);
        out << line;
    }
}

const int kSummary = RatioReporter::AddSummary(PrintSummary);

BENCHMARK_CAPTURE(Startup, ours, nullptr)->Name("Startup/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(7);
BENCHMARK_CAPTURE(Startup, bare, "--bare")->Name("Startup/bare")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(7);
BENCHMARK_CAPTURE(Startup, bare_text, "--bare-text")->Name("Startup/bare_text")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(7);

} // namespace

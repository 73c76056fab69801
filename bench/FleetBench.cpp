// Updates of whole fleets at the pace of real headsets, against the
// simulated ones (run inside qz7-sim --headsets 16 --usb-timing full-speed):
// talvo-qz7's update --all --yes of 1, 4, 8 and 16 headsets, each headset on
// its own link and worker thread in the program, on its own thread in the
// simulator, every exchange taking the two 1 ms frames a headset on USB full
// speed needs.
//
//   Fleet/N   update --all --yes with headsets 1 to N plugged and the others
//             unplugged (the simulator serves only those plugged)
//
// Each iteration starts from headsets due for both processors (a reset) and
// times the command from its start to its summary: reading, both transfers,
// the program's pause after the MCU finish (200 ms here), each headset's
// leaving (100 ms) and restart (300 ms in the simulator), the read-back.
//
// Counters: exchanges (the reports the N headsets answered, from the
// simulator's own counts), cpu_us_per_exchange (this process, which is the
// program, every thread), sim_cpu_us_per_exchange (the simulator process,
// every thread), ms_per_exchange (wall time over one headset's exchanges).
// The summary after the report sets each fleet beside one headset alone and
// beside its goal.
#include "bench/RatioReporter.h"
#include "cli/TalvoCli.h"
#include "tests/support/SimControl.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kFleet = 16;
constexpr int kPauseMs = 200;   // the program's pause after the MCU finish
constexpr int kLeaveMs = 100;   // the simulator's default: FINISH answered to leaving the bus
constexpr int kRebootMs = 300;  // the headset's restart
constexpr double kFrameMs = 1.0;

double ProcessCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The simulator's CPU time (every thread), when this process runs under it;
// negative otherwise.
double SimulatorCpuSeconds()
{
    const std::string proc = "/proc/" + std::to_string(getppid());
    // It starts itself again under the preload: its name is "exe", its program qz7-sim.
    char exe[4096] = {};
    const ssize_t n = readlink((proc + "/exe").c_str(), exe, sizeof exe - 1);
    const std::string program(exe, n > 0 ? static_cast<std::size_t>(n) : 0);
    if (program.size() < 8 || program.compare(program.size() - 8, 8, "/qz7-sim") != 0)
        return -1;
    std::string stat;
    std::getline(std::ifstream(proc + "/stat"), stat);
    // Fields after the command name in parentheses: utime is the 14th, stime the 15th.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stod(field);
        if (i == 15)
            stime = std::stod(field);
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The reports headset K answered since the last reset; -1 if unknown.
long Exchanges(SimControl &sim, int k)
{
    const std::string reply = sim.Command("@" + std::to_string(k) + " state");
    if (reply.rfind("ok ", 0) != 0)
        return -1;
    const QJsonObject state = QJsonDocument::fromJson(QByteArray::fromStdString(reply.substr(3))).object();
    long count = 0;
    const QJsonObject commands = state[QStringLiteral("commands")].toObject();
    for (auto it = commands.begin(); it != commands.end(); ++it)
        count += it.value().toInt();
    return count;
}

// Every headset back as it started, the first N plugged.
bool Prepare(SimControl &sim, int headsets, benchmark::State &state)
{
    if (!SimControl::Available()) {
        state.SkipWithError("run inside qz7-sim --headsets 16 --usb-timing full-speed");
        return false;
    }
    bool ok = sim.Ok("reset");
    for (int k = 1; k <= kFleet && ok; ++k)
        ok = k <= headsets ? sim.Ok("@" + std::to_string(k) + " set reboot-ms " + std::to_string(kRebootMs))
                           : sim.Ok("@" + std::to_string(k) + " unplug");
    if (!ok)
        state.SkipWithError("the simulator refused its settings (sixteen headsets?)");
    return ok;
}

void Fleet(benchmark::State &state)
{
    const int headsets = static_cast<int>(state.range(0));
    SimControl sim;
    double cpu = 0, simCpu = 0, wall = 0;
    long exchanges = 0;
    for (auto _ : state) {
        if (!Prepare(sim, headsets, state))
            return;
        CliOptions options;
        QString error;
        // JSON lines, as a script reads them.
        CliOptions::Parse({QStringLiteral("update"), QStringLiteral("--all"), QStringLiteral("--yes"), QStringLiteral("--json")},
                          &options, &error);
        TalvoCli::Console console;
        console.out = std::tmpfile();
        console.err = std::tmpfile();
        TalvoCli cli(options, console);
        cli.m_nRestartPauseMs = kPauseMs;
        const double simBefore = SimulatorCpuSeconds();
        const double before = ProcessCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        const int status = cli.Run();
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        cpu += ProcessCpuSeconds() - before;
        simCpu += SimulatorCpuSeconds() - simBefore;
        wall += seconds;
        std::fclose(console.out);
        std::fclose(console.err);
        if (status != TalvoCli::kOk) {
            state.SkipWithError("the update failed");
            return;
        }
        for (int k = 1; k <= headsets; ++k) {
            const long n = Exchanges(sim, k);
            if (n <= 0) {
                state.SkipWithError("the simulator's counts are missing");
                return;
            }
            exchanges += n;
        }
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["headsets"] = headsets;
    state.counters["exchanges"] = exchanges / iterations;
    state.counters["cpu_us_per_exchange"] = cpu * 1e6 / static_cast<double>(exchanges);
    if (simCpu >= 0)
        state.counters["sim_cpu_us_per_exchange"] = simCpu * 1e6 / static_cast<double>(exchanges);
    state.counters["ms_per_exchange"] = wall * 1e3 / (static_cast<double>(exchanges) / headsets);
}

void PrintSummary(std::ostream &out, const std::map<std::string, RatioReporter::Figures> &results)
{
    const auto one = results.find("Fleet/1");
    if (one == results.end() || one->second.realTime <= 0)
        return;
    const RatioReporter::Figures &base = one->second;
    auto counter = [](const RatioReporter::Figures &f, const char *name) {
        const auto it = f.counters.find(name);
        return it == f.counters.end() ? 0.0 : it->second;
    };
    const double baseCpu = counter(base, "cpu_us_per_exchange");
    char line[512];
    out << "\nFleets at full-speed timing, N headsets over one alone (medians):\n";
    struct Goal {
        int headsets;
        double wall;  // 0: none
        double cpu;
    };
    for (const Goal &goal : {Goal{4, 0, 0}, Goal{8, 1.10, 0}, Goal{16, 1.20, 1.10}}) {
        const auto it = results.find("Fleet/" + std::to_string(goal.headsets));
        if (it == results.end())
            continue;
        const double wall = it->second.realTime / base.realTime;
        const double cpu = baseCpu > 0 ? counter(it->second, "cpu_us_per_exchange") / baseCpu : 0;
        auto verdict = [](double ratio, double limit) {
            char text[48];
            if (limit <= 0)
                std::snprintf(text, sizeof text, "(no goal)");
            else
                std::snprintf(text, sizeof text, "goal <= %.2f: %s", limit, ratio <= limit ? "met" : "NOT met");
            return std::string(text);
        };
        std::snprintf(line, sizeof line,
                      "RATIO Fleet %2d vs 1  wall %.4f (%.0f / %.0f ms) %-20s  cpu_us_per_exchange %.4f (%.2f / %.2f) %s\n",
                      goal.headsets, wall, it->second.realTime, base.realTime, verdict(wall, goal.wall).c_str(), cpu,
                      counter(it->second, "cpu_us_per_exchange"), baseCpu, verdict(cpu, goal.cpu).c_str());
        out << line;
    }
    // A bare write-and-read loop at this timing cannot beat two frames an
    // exchange; with the same pause, leave and restart it is the floor.
    const double exchanges = counter(base, "exchanges");
    if (exchanges > 0) {
        const double floorMs = exchanges * 2 * kFrameMs + kPauseMs + kLeaveMs + kRebootMs;
        const double ratio = base.realTime / floorMs;
        std::snprintf(line, sizeof line,
                      "RATIO Fleet  1 vs frames  wall %.4f (%.0f ms / %.0f exchanges x 2 frames + %d ms pause, leave and "
                      "restart = %.0f ms) goal <= 1.01 (against the floor, not a measured raw loop): %s\n",
                      ratio, base.realTime, exchanges, kPauseMs + kLeaveMs + kRebootMs, floorMs,
                      ratio <= 1.01 ? "met" : "NOT met");
        out << line;
    }
}

const int kSummary = RatioReporter::AddSummary(PrintSummary);

} // namespace

BENCHMARK(Fleet)
    ->Name("Fleet")
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

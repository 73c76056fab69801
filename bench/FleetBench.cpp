// Updates of several headsets at once, against the simulated headsets (run
// inside qz7-sim --headsets 4): talvo-qz7's update of all four in parallel
// beside the update of one alone, in the same run.
//
//   Fleet/ours   update --all --yes: four headsets, each on its own link and
//                worker thread
//   Fleet/one    the baseline: update --serial S --yes of one headset
//
// Each iteration starts from headsets due for both processors and times the
// command from its start to its summary: reading, both transfers, the
// program's pause after the MCU finish (200 ms here), the headsets' restart
// (300 ms in the simulator), the read-back. The ratio line is four over one.
#include "cli/TalvoCli.h"
#include "tests/support/SimControl.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

bool Prepare(SimControl &sim, benchmark::State &state)
{
    if (!SimControl::Available()) {
        state.SkipWithError("run inside qz7-sim --headsets 4");
        return false;
    }
    bool ok = sim.Ok("reset");
    for (int k = 1; k <= 4; ++k)
        ok = ok && sim.Ok("@" + std::to_string(k) + " set reboot-ms 300");
    if (!ok)
        state.SkipWithError("the simulator refused its settings (four headsets?)");
    return ok;
}

void Update(benchmark::State &state, const QStringList &args, int headsets)
{
    SimControl sim;
    for (auto _ : state) {
        if (!Prepare(sim, state))
            return;
        CliOptions options;
        QString error;
        CliOptions::Parse(args, &options, &error);
        TalvoCli::Console console;
        console.out = std::tmpfile();
        console.err = std::tmpfile();
        TalvoCli cli(options, console);
        cli.m_nRestartPauseMs = 200;
        QElapsedTimer clock;
        clock.start();
        const int status = cli.Run();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        std::fclose(console.out);
        std::fclose(console.err);
        if (status != TalvoCli::kOk) {
            state.SkipWithError("the update failed");
            return;
        }
    }
    state.counters["headsets"] = headsets;
}

void FleetOurs(benchmark::State &state)
{
    Update(state, {QStringLiteral("update"), QStringLiteral("--all"), QStringLiteral("--yes")}, 4);
}

void FleetOne(benchmark::State &state)
{
    Update(state, {QStringLiteral("update"), QStringLiteral("--serial"), QStringLiteral("QZ7-00012345-1"),
                   QStringLiteral("--yes")},
           1);
}

} // namespace

BENCHMARK(FleetOurs)->Name("Fleet/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(FleetOne)->Name("Fleet/one")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

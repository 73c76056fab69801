// The end of an install against the simulated headset: FINISH_DOWNLOAD cut,
// unanswered or refused, an unplug at each query of the reading back, a
// stop in it, a query it misses, a headset that never answers it. Each verdict is checked against what the headset then holds:
// the outcome and its message, the MCU version told (none when the headset
// was not read back), the record in the update history and the node named.
#include "headset/BuiltInRelease.h"
#include "headset/HeadsetUpdate.h"
#include "headset/UpdateHistory.h"
#include "tests/support/OwnHistory.h"
#include "tests/support/SimControl.h"
#include "tests/support/WaitFor.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct EndCase
{
    const char *name;
    const char *fault;      // for the simulator, before the first reading
    UpdateOutcome outcome;
    const char *mcuTold;    // the MCU version the result tells; null: none
    const char *mcuHeld;    // what the simulated headset runs afterwards
    bool stopInReadBack = false;
    int returnTimeoutMs = 2000; // the bound of the restart
    int readings = 0;       // how many readings back at least (model queries after the first)
};

void PrintTo(const EndCase &c, std::ostream *os)
{
    *os << c.name;
}

class UpdateEnd : public ::testing::TestWithParam<EndCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SimControl::Available()) << "run inside qz7-sim";
        ASSERT_TRUE(sim.Ok("reset"));
        for (const char *r : {"set reboot-ms 300", "set mcu 01.01.05", "set dsp1 01.01.00.05", "set dsp2 01.01.00.04"})
            ASSERT_TRUE(sim.Ok(r)) << r;
    }
    void TearDown() override
    {
        update.reset();
        sim.Ok("reset");
    }

    SimControl sim;
    std::unique_ptr<HeadsetUpdate> update;
};

TEST_P(UpdateEnd, VerdictIsWhatTheHeadsetHolds)
{
    const EndCase &c = GetParam();
    OwnHistory history;
    ASSERT_TRUE(sim.Ok(std::string("fault ") + c.fault));

    const std::vector<HeadsetUpdate::Attached> attached = HeadsetUpdate::AttachedHeadsets();
    ASSERT_EQ(attached.size(), 1u);
    update = std::make_unique<HeadsetUpdate>();
    update->KeepRecords(QStringLiteral("command-line"));
    update->Commands().m_nRestartPauseMs = 200;
    update->Commands().m_nReturnTimeoutMs = c.returnTimeoutMs;
    ASSERT_EQ(update->Connect(attached[0]), 1);
    const ReleaseManifest release = BuiltInRelease::Get().Manifest();
    ASSERT_EQ(update->Read(release), 1);
    ASSERT_TRUE(update->Plan().updateMcu);

    bool finished = false;
    QObject::connect(update.get(), &HeadsetUpdate::Finished, [&] { finished = true; });
    QElapsedTimer stopped;
    QObject::connect(update.get(), &HeadsetUpdate::PhaseChanged, [&](UpdatePhase phase) {
        if (c.stopInReadBack && phase == UpdatePhase::Verify) {
            stopped.start();
            update->Stop();
        }
    });
    update->Start();
    ASSERT_TRUE(WaitFor([&] { return finished; }, 90000));
    if (c.stopInReadBack) {
        ASSERT_TRUE(stopped.isValid());
        // Well before the reply's time-out of 5 s would have ended the wait.
        EXPECT_LT(stopped.elapsed(), 2500);
    }

    const QJsonObject state = sim.State();
    EXPECT_EQ(update->Outcome(), c.outcome) << OutcomeTable::Name(update->Outcome()).toStdString();
    EXPECT_EQ(state.value("mcu").toString().toStdString(), c.mcuHeld);

    int known = 0;
    const HeadsetInfo &now = update->Now(&known);
    if (c.mcuTold) {
        ASSERT_GE(known, 3);
        EXPECT_EQ(now.mcuVersion.Text().toStdString(), c.mcuTold);
    } else {
        EXPECT_LT(known, 3) << "a version from before the install told as the headset's";
    }
    const int models = state.value("commands").toObject().value("mcu.model").toInt();
    EXPECT_GE(models - 1, c.readings) << "readings back";
    // The node named is the one the headset is on, when it is on one.
    if (state.value("plugged").toBool()) {
        EXPECT_EQ(update->Node(), state.value("node").toString());
    }

    // On record as told.
    const std::vector<UpdateRecord> records = history.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].outcome, OutcomeTable::Name(c.outcome));
    EXPECT_EQ(records[0].mcuBefore, "01.01.05");
    EXPECT_EQ(records[0].mcuAfter.toStdString(), c.mcuTold ? c.mcuTold : "");
    EXPECT_TRUE(update->RecordProblem().isEmpty()) << update->RecordProblem().toStdString();
}

using O = UpdateOutcome;
INSTANTIATE_TEST_SUITE_P(
    Faults, UpdateEnd,
    ::testing::Values(
        // The headset acts on FINISH and restarts: its cut or lost reply
        // leaves the verdict to the reading afterwards.
        EndCase{"finish_cut", "short=0@mcu:finish", O::Installed, "01.01.06", "01.01.06"},
        EndCase{"finish_cut_before_status", "short=2@mcu:finish", O::Installed, "01.01.06", "01.01.06"},
        // Not acted on and unanswered: read back once the wait is over.
        EndCase{"finish_missing", "noreply@mcu:finish", O::McuFailure, "01.01.05", "01.01.05"},
        // Refused: a failure at once, as the headset says.
        EndCase{"finish_refused", "nak@mcu:finish", O::McuFailure, nullptr, "01.01.05"},
        // Unplugged at each query of the reading back (each query's first
        // occurrence was the reading before the install).
        EndCase{"unplug_model", "unplug@mcu:model#2", O::Disconnected, nullptr, "01.01.06"},
        EndCase{"unplug_serial", "unplug@mcu:serial#2", O::Disconnected, nullptr, "01.01.06"},
        EndCase{"unplug_version", "unplug@mcu:version#2", O::Disconnected, nullptr, "01.01.06"},
        EndCase{"unplug_dsp1", "unplug@dsp:version#3", O::Disconnected, nullptr, "01.01.06"},
        EndCase{"unplug_dsp2", "unplug@dsp:version#4", O::Disconnected, nullptr, "01.01.06"},
        // Silent in the reading back, and stopped there: at once.
        EndCase{"stop_in_read_back", "noreply@mcu:model#2", O::Stopped, nullptr, "01.01.06", true},
        // Just back from its restart, it misses one query: read again (a
        // new reading) within the restart's bound, it is installed.
        EndCase{"read_back_misses_one", "noreply@mcu:model#2", O::Installed, "01.01.06", "01.01.06", false, 8000, 2},
        // It never answers the whole reading again: read again and again
        // until the bound is up, then told as not confirmed, never as a
        // failure to communicate.
        EndCase{"read_back_never_whole", "short=0@mcu:model#2+", O::Unconfirmed, nullptr, "01.01.06", false, 2000, 3},
        // Missed beyond the bound: one reading only.
        EndCase{"read_back_silent_past_bound", "noreply@mcu:model#2+", O::Unconfirmed, nullptr, "01.01.06", false,
                2000, 1}),
    [](const ::testing::TestParamInfo<EndCase> &info) { return std::string(info.param.name); });

} // namespace

// Which headsets the update history says were left unfinished: a table of
// histories (newest record first) and the headsets attached now, against
// the records that name a headset as left unfinished.
#include "headset/UnfinishedUpdates.h"
#include "headset/UpdateOutcome.h"

#include <gtest/gtest.h>

namespace {

// One record: its serial number ("" for none read), its outcome, and
// whether the headset had been read whole before it.
struct Rec
{
    const char *serial;
    const char *outcome;
    bool whole = true;
    const char *port = "usb-0000:00:14.0-3/input0";
};

struct Case
{
    const char *name;
    std::vector<Rec> newestFirst;
    std::vector<const char *> attached; // serial numbers read now; "?" one not read, at the records' port
    std::vector<int> named;             // indexes into newestFirst, newest first
};

UpdateRecord Record(const Rec &rec, int index)
{
    UpdateRecord r;
    r.id = 100 - index;
    r.startedUtc = QDateTime(QDate(2026, 12, 17), QTime(21, 49), Qt::UTC).addSecs(-60 * index);
    r.serial = QString::fromLatin1(rec.serial);
    r.port = QString::fromLatin1(rec.port);
    r.outcome = QString::fromLatin1(rec.outcome);
    r.mcuBefore = QStringLiteral("01.01.05");
    r.dsp1Before = QStringLiteral("invalid");
    if (rec.whole)
        r.dsp2Before = QStringLiteral("01.01.00.05");
    return r;
}

class Unfinished : public ::testing::TestWithParam<Case>
{
};

TEST_P(Unfinished, NamesTheHeadsetsTheirLastUpdateLeftHalfWritten)
{
    const Case &c = GetParam();
    std::vector<UpdateRecord> records;
    for (std::size_t i = 0; i < c.newestFirst.size(); ++i)
        records.push_back(Record(c.newestFirst[i], int(i)));
    std::vector<UnfinishedUpdates::Attached> attached;
    for (const char *serial : c.attached) {
        const bool read = QLatin1String(serial) != QLatin1String("?");
        attached.push_back({read, read ? QString::fromLatin1(serial) : QString(),
                            QStringLiteral("usb-0000:00:14.0-3/input0")});
    }
    std::vector<qint64> want, got;
    for (int i : c.named)
        want.push_back(records[std::size_t(i)].id);
    for (const UpdateRecord &r : UnfinishedUpdates::Find(records, attached))
        got.push_back(r.id);
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(
    Histories, Unfinished,
    ::testing::Values(
        Case{"nothing_on_record", {}, {}, {}},
        Case{"installed", {{"A", "installed"}}, {}, {}},
        Case{"up_to_date", {{"A", "up-to-date"}}, {}, {}},
        // An install that began and did not end, whichever way.
        Case{"disconnected", {{"A", "disconnected"}}, {}, {0}},
        Case{"dsp_failure", {{"A", "dsp-failure"}}, {}, {0}},
        Case{"mcu_failure", {{"A", "mcu-failure"}}, {}, {0}},
        Case{"stopped", {{"A", "stopped"}}, {}, {0}},
        // Sent whole, never read back: named until a reading confirms it.
        Case{"unconfirmed", {{"A", "unconfirmed"}}, {}, {0}},
        // Killed, or no answer after the install: only a headset read whole
        // first can have been sent anything.
        Case{"interrupted_after_a_whole_reading", {{"A", "interrupted"}}, {}, {0}},
        Case{"interrupted_before_a_whole_reading", {{"A", "interrupted", false}}, {}, {}},
        Case{"no_communication_after_a_whole_reading", {{"A", "no-communication"}}, {}, {0}},
        Case{"no_communication_in_the_reading", {{"A", "no-communication", false}}, {}, {}},
        // Nothing sent: the record before decides.
        Case{"busy_alone", {{"A", "busy"}}, {}, {}},
        Case{"busy_after_a_disconnect", {{"A", "busy"}, {"A", "disconnected"}}, {}, {1}},
        Case{"in_use_after_a_failure", {{"A", "in-use"}, {"A", "mcu-failure"}}, {}, {1}},
        Case{"not_detected_after_a_stop", {{"A", "not-detected"}, {"A", "stopped"}}, {}, {1}},
        Case{"port_lock_refused_after_a_disconnect", {{"A", "no-port-lock"}, {"A", "disconnected"}}, {}, {1}},
        Case{"port_lock_refused_alone", {{"A", "no-port-lock"}}, {}, {}},
        Case{"unreadable_after_a_disconnect", {{"A", "no-communication", false}, {"A", "disconnected"}}, {}, {1}},
        // The last update that touched it decides.
        Case{"installed_after_a_disconnect", {{"A", "installed"}, {"A", "disconnected"}}, {}, {}},
        Case{"disconnected_after_an_install", {{"A", "disconnected"}, {"A", "installed"}}, {}, {0}},
        // Another program is at it now, and keeps its own record.
        Case{"in_progress", {{"A", "in-progress"}, {"A", "disconnected"}}, {}, {}},
        // An outcome of a newer version: named rather than dropped.
        Case{"unknown_outcome", {{"A", "lock-refused"}}, {}, {0}},
        // Attached now: it is shown as it reads, not named.
        Case{"attached_now", {{"A", "disconnected"}}, {"A"}, {}},
        Case{"another_attached", {{"A", "disconnected"}}, {"B"}, {0}},
        Case{"one_not_read_at_its_port", {{"A", "disconnected"}}, {"?"}, {0}},
        // Each headset once, newest first; one without a serial number by
        // its port.
        Case{"two_headsets",
             {{"B", "stopped"}, {"A", "disconnected"}, {"B", "installed"}, {"A", "installed"}},
             {},
             {0, 1}},
        Case{"no_serial_by_its_port",
             {{"", "disconnected", true, "usb-0000:00:14.0-4/input0"}, {"", "installed"}},
             {},
             {0}},
        Case{"no_serial_attached_read_at_its_port", {{"", "disconnected"}}, {""}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Every outcome an update can end with has its row, and says what became of
// the install when it leaves the headset unfinished.
TEST(UnfinishedUpdates, EveryOutcomeIsInTheTable)
{
    for (const UpdateOutcome outcome : OutcomeTable::All()) {
        const QString name = OutcomeTable::Name(outcome);
        const UnfinishedUpdates::Effect effect = UnfinishedUpdates::EffectOf(name);
        const bool unfinished = effect == UnfinishedUpdates::Effect::Unfinished ||
                                effect == UnfinishedUpdates::Effect::UnfinishedIfSent;
        EXPECT_EQ(UnfinishedUpdates::Cause(name).isEmpty(), !unfinished) << name.toStdString();
        EXPECT_NE(UnfinishedUpdates::Cause(name), name) << name.toStdString();
    }
    EXPECT_EQ(UnfinishedUpdates::Cause(QStringLiteral("disconnected")), "disconnected during update");
}

} // namespace

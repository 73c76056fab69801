#include "headset/UnfinishedUpdates.h"

#include <QSet>

namespace {

using Effect = UnfinishedUpdates::Effect;

struct Row
{
    const char *outcome;
    Effect effect;
    const char *cause; // after "left unfinished"; null where the headset is not left so
};

// Every outcome a record can hold, and what it did to the headset.
const Row kRows[] = {
    {"installed", Effect::Whole, nullptr},
    {"up-to-date", Effect::Whole, nullptr},
    // Another program's download held the headset, or another program kept
    // it: nothing was sent.
    {"busy", Effect::NothingWritten, nullptr},
    {"in-use", Effect::NothingWritten, nullptr},
    // There was no headset to send anything to.
    {"not-detected", Effect::NothingWritten, nullptr},
    // The computer did not let the update lock the headset's port: nothing
    // was sent.
    {"no-port-lock", Effect::NothingWritten, nullptr},
    // A reading that failed sends nothing; so does a download that could not
    // hold the headset or its port. A reading back that failed after the
    // download did send it all: only a headset read whole first was due.
    {"no-communication", Effect::UnfinishedIfSent, QT_TRANSLATE_NOOP("UnfinishedUpdates", "unable to communicate with the headset")},
    {"dsp-failure", Effect::Unfinished, QT_TRANSLATE_NOOP("UnfinishedUpdates", "DSP firmware upgrade failure")},
    {"mcu-failure", Effect::Unfinished, QT_TRANSLATE_NOOP("UnfinishedUpdates", "MCU firmware upgrade failure")},
    {"disconnected", Effect::Unfinished, QT_TRANSLATE_NOOP("UnfinishedUpdates", "disconnected during update")},
    {"stopped", Effect::Unfinished, QT_TRANSLATE_NOOP("UnfinishedUpdates", "stopped before the end")},
    // Everything was sent and acknowledged, and the headset never answered
    // when it was read back: only a reading of it tells what it holds.
    {"unconfirmed", Effect::Unfinished, QT_TRANSLATE_NOOP("UnfinishedUpdates", "not confirmed: it did not answer when read back")},
    // The program ended between the record's start and its end (killed, a
    // crash, a power cut): the record is begun before anything is sent.
    {"interrupted", Effect::UnfinishedIfSent, QT_TRANSLATE_NOOP("UnfinishedUpdates", "the program ended during the update")},
    {"in-progress", Effect::Underway, nullptr},
};

const Row *RowOf(const QString &outcome)
{
    for (const Row &row : kRows) {
        if (outcome == QLatin1String(row.outcome))
            return &row;
    }
    return nullptr;
}

// The headset was read whole before the update: model, serial number, MCU
// and both DSP slots (an invalid slot is recorded as such).
bool ReadWhole(const UpdateRecord &r)
{
    return !r.mcuBefore.isEmpty() && !r.dsp1Before.isEmpty() && !r.dsp2Before.isEmpty();
}

// Who a record is about: its serial number, or its port when the headset
// reported none; empty when neither is known.
QString Key(const QString &serial, const QString &port)
{
    if (!serial.isEmpty())
        return QStringLiteral("serial:") + serial;
    return port.isEmpty() ? QString() : QStringLiteral("port:") + port;
}

} // namespace

UnfinishedUpdates::Effect UnfinishedUpdates::EffectOf(const QString &outcome)
{
    const Row *row = RowOf(outcome);
    return row ? row->effect : Effect::Unfinished;
}

QString UnfinishedUpdates::Cause(const QString &outcome, Reader reader)
{
    const Row *row = RowOf(outcome);
    if (!row)
        return outcome;
    return row->cause ? TextFor(reader, "UnfinishedUpdates", row->cause) : QString();
}

bool UnfinishedUpdates::LeftUnfinished(const UpdateRecord &record)
{
    switch (EffectOf(record.outcome)) {
    case Effect::Unfinished: return true;
    case Effect::UnfinishedIfSent: return ReadWhole(record);
    case Effect::Whole:
    case Effect::NothingWritten:
    case Effect::Underway: break;
    }
    return false;
}

std::vector<UpdateRecord> UnfinishedUpdates::Find(const std::vector<UpdateRecord> &newestFirst,
                                                  const std::vector<Attached> &attached)
{
    QSet<QString> settled;
    for (const Attached &a : attached) {
        // An attached headset whose serial number could not be read is not
        // known to be any of them: those it may be are still named.
        if (a.serialRead)
            settled.insert(Key(a.serial, a.port));
    }
    std::vector<UpdateRecord> found;
    for (const UpdateRecord &r : newestFirst) {
        const QString key = Key(r.serial, r.port);
        if (key.isEmpty() || settled.contains(key))
            continue;
        // A record that wrote nothing says nothing of the headset: the one
        // before it does.
        const Effect effect = EffectOf(r.outcome);
        if (effect == Effect::NothingWritten || (effect == Effect::UnfinishedIfSent && !ReadWhole(r)))
            continue;
        settled.insert(key);
        if (LeftUnfinished(r))
            found.push_back(r);
    }
    return found;
}

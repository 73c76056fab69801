#pragma once

#include "headset/UpdateRecord.h"
#include "resources/Phrase.h"

#include <QString>
#include <vector>

// The headsets that an update on this computer may have left half-written,
// read from the update history: those whose last update that touched them
// ended neither installed nor up to date. Both front ends ask it; they only
// show what it finds. No device and no file here: records in, records out.
//
// What a record says of its headset is one table, by the record's outcome
// (EffectOf): an outcome that sent nothing (busy, in-use, not-detected)
// leaves the headset as the record before it left it, so the record before
// decides; an install that began and did not end leaves it unfinished.
class UnfinishedUpdates
{
public:
    // What an update that ended in an outcome did to its headset.
    enum class Effect {
        Whole,            // it ended installed or up to date: the headset holds a whole release
        Unfinished,       // something was sent and the install did not end as it should
        UnfinishedIfSent, // something may have been sent: unfinished when the headset had been read
                          // whole (so an install could start), nothing written otherwise
        NothingWritten,   // nothing was sent: the headset is as the record before left it
        Underway,         // another program is updating it now, and keeps its own record
    };
    // OUTCOME: a record's outcome (OutcomeTable::Name, or the history's
    // "interrupted" and "in-progress"). One this program does not know (a
    // newer version's) is Unfinished: a headset is never dropped on a guess.
    static Effect EffectOf(const QString &outcome);
    // What became of the install, as READER reads it after "left
    // unfinished" ("disconnected during update").
    static QString Cause(const QString &outcome, Reader reader = Reader::Person);
    // RECORD left its headset unfinished, by its outcome and, where that
    // depends on it, on what was read before.
    static bool LeftUnfinished(const UpdateRecord &record);

    // A headset attached now: whether its serial number could be read, the
    // serial number, and its port as the history records it.
    struct Attached
    {
        bool serialRead = false;
        QString serial;
        QString port;
    };
    // The last record of each headset in NEWESTFIRST (as UpdateHistory's
    // Query gives them) that left it unfinished, for the headsets that are
    // not among ATTACHED; newest first. A headset is known by its serial
    // number, or by its port when it reported none.
    static std::vector<UpdateRecord> Find(const std::vector<UpdateRecord> &newestFirst,
                                          const std::vector<Attached> &attached);
};

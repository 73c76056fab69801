#pragma once

#include <QDateTime>
#include <QString>

// One update as the update history keeps it (see UpdateHistory). A null or
// empty text is a value not known (a version that could not be read, a
// headset that was never found); it is stored as NULL.
struct UpdateRecord
{
    qint64 id = -1;           // the history's row; set by UpdateHistory
    QDateTime startedUtc;     // when the update began, UTC, milliseconds
    QString utilityVersion;   // this utility's version
    QString frontEnd;         // "windows" or "command-line"
    QString model;
    QString serial;
    QString port;             // where the headset is plugged in (hidraw node or USB path)
    QString mcuBefore;        // "01.01.05"
    // "01.01.00.05", or "invalid" for a slot without a valid image (older
    // records leave such a slot empty, as one not read)
    QString dsp1Before;
    QString dsp2Before;
    QString releaseMcu;       // the release the update installs
    QString releaseDsp;
    QString releaseReplace;   // its replace rule: "0" (the older slot), "1" or "2"
    int slotWritten = 0;      // the DSP slot written (1 or 2); 0: none
    // What became of it, as the update ended: the outcome's name
    // (OutcomeTable::Name: "installed", "up-to-date", "busy",
    // "not-detected", "no-communication", "dsp-failure", "mcu-failure",
    // "disconnected" or "stopped"). Read back from the history, a
    // record that was never completed says "in-progress" while the process
    // that began it still runs, and "interrupted" once it does not (killed,
    // crashed, a power cut).
    QString outcome;
    QString mcuAfter;         // read back after the restart
    QString dsp1After;
    QString dsp2After;
    qint64 durationMs = -1;   // -1: not known (not completed)
};

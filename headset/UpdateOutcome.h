#pragma once

#include "headset/DownloadResult.h"
#include "headset/MessageKind.h"
#include "headset/MessageText.h"

#include <QString>
#include <vector>

// How one update transaction of one headset ended, whichever front end ran
// it.
enum class UpdateOutcome {
    Installed,            // read back holding the release
    UpToDate,             // read, and nothing was due
    Busy,                 // another program's download holds the headset: nothing was sent
    InUse,                // another program kept the headset longer than an exchange lasts: nothing was sent
    NoPortLock,           // the headset's USB port could not be locked on this computer: nothing was sent
    NotDetected,          // the headset was not there to be read
    CommunicationFailure, // a query went unanswered, or the headset could not be held
    DspFailure,           // the DSP image failed, or the DSP does not hold it afterwards
    McuFailure,           // the MCU image failed, or the MCU does not run it afterwards
    Disconnected,         // the headset left during the download
    Stopped,              // stopped by the user after the packet in flight
    Unconfirmed,          // sent and acknowledged; the headset could not be read back to confirm it
};

// What each outcome tells, in one table: the message the windows show (its
// kind and, for a failure, its reason), the name the command line and the
// update history give it, and the sentence the command line prints.
class OutcomeTable
{
public:
    // Every outcome, in the order above.
    static const std::vector<UpdateOutcome> &All();
    // "installed", "up-to-date", "busy", "in-use", "no-port-lock",
    // "not-detected", "no-communication", "dsp-failure", "mcu-failure",
    // "disconnected", "stopped", "unconfirmed": what the command line, its
    // JSON and the update history call it (stable: scripts and records rely
    // on them).
    static QString Name(UpdateOutcome outcome);
    static MessageKind Kind(UpdateOutcome outcome);
    static FailureReason Reason(UpdateOutcome outcome);
    // The message's lines as one sentence: the title, and the second line
    // where it says what went wrong or what to do ("Firmware Upgrade
    // Failure. DSP firmware upgrade failure."), as READER reads it.
    static QString Text(UpdateOutcome outcome, Reader reader = Reader::Person);
    // What the person at the command line does next after a failure (the
    // windows' messages say it in their own way); empty when nothing is to
    // be done. A port that could not be locked has a next step of its own
    // besides (HeadsetUpdate::NextStep).
    static QString NextStep(UpdateOutcome outcome, Reader reader = Reader::Person);
    // Anything but installed and up to date (an install not confirmed is
    // not known to be installed).
    static bool Failed(UpdateOutcome outcome);

    // The outcome of a download that ended in RESULT; STOPPED when the user
    // asked it to stop. Success is no outcome yet: the headset is read back
    // first, and Installed stands for it here.
    static UpdateOutcome OfDownload(DownloadResult result, bool stopped);
};

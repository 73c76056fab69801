#include "headset/UpdateOutcome.h"

#include "headset/MessageText.h"

namespace {

constexpr char kContext[] = "OutcomeTable";

struct Row
{
    UpdateOutcome outcome;
    const char *name;
    MessageKind kind;
    FailureReason reason;
    const char *text; // null: the message's own lines
    const char *next; // what to do next; null: nothing
};

const Row kRows[] = {
    {UpdateOutcome::Installed, "installed", MessageKind::MSG_UPGRADE_SUCCESS, {}, nullptr, nullptr},
    {UpdateOutcome::UpToDate, "up-to-date", MessageKind::MSG_UP_TO_DATE, {}, nullptr, nullptr},
    {UpdateOutcome::Busy, "busy", MessageKind::MSG_UPGRADE_FAILURE, FailureReason::FAILURE_BUSY, nullptr,
     QT_TRANSLATE_NOOP("OutcomeTable", "Run the update again once the other program has finished.")},
    {UpdateOutcome::InUse, "in-use", MessageKind::MSG_UPGRADE_FAILURE, FailureReason::FAILURE_IN_USE, nullptr,
     QT_TRANSLATE_NOOP("OutcomeTable", "Run the command again once the other program has finished reading it.")},
    {UpdateOutcome::NoPortLock, "no-port-lock", MessageKind::MSG_UPGRADE_FAILURE, FailureReason::FAILURE_PORT_LOCK,
     nullptr, QT_TRANSLATE_NOOP("OutcomeTable", "See PORT LOCK in talvo-qz7(1), then run the update again.")},
    {UpdateOutcome::NotDetected, "not-detected", MessageKind::MSG_HEADSET_NOT_DETECTED, {}, nullptr,
     QT_TRANSLATE_NOOP("OutcomeTable", "Plug it in (straight into the computer) and run the command again.")},
    {UpdateOutcome::CommunicationFailure, "no-communication", MessageKind::MSG_UPGRADE_FAILURE,
     FailureReason::FAILURE_NO_COMMUNICATION, nullptr,
     QT_TRANSLATE_NOOP("OutcomeTable", "Unplug the headset, plug it back in and run the command again.")},
    {UpdateOutcome::DspFailure, "dsp-failure", MessageKind::MSG_UPGRADE_FAILURE, FailureReason::FAILURE_DSP, nullptr,
     QT_TRANSLATE_NOOP("OutcomeTable", "Leave the headset plugged in and run the update again.")},
    {UpdateOutcome::McuFailure, "mcu-failure", MessageKind::MSG_UPGRADE_FAILURE, FailureReason::FAILURE_MCU, nullptr,
     QT_TRANSLATE_NOOP("OutcomeTable", "Leave the headset plugged in and run the update again.")},
    {UpdateOutcome::Disconnected, "disconnected", MessageKind::MSG_UPGRADE_FAILURE,
     FailureReason::FAILURE_DISCONNECTED, nullptr,
     QT_TRANSLATE_NOOP("OutcomeTable", "Plug the headset back in and run the update again.")},
    // Only the command line can stop an update; the windows never show it.
    {UpdateOutcome::Stopped, "stopped", MessageKind::MSG_UPGRADE_FAILURE, {},
     QT_TRANSLATE_NOOP("OutcomeTable",
                       "Stopped. The headset is left as an unplug would leave it: run the update again."),
     nullptr},
    // Everything was sent and acknowledged, and the headset, read again
    // within the bound of its restart, never answered the whole reading:
    // what it runs is not known, and no failure is claimed.
    {UpdateOutcome::Unconfirmed, "unconfirmed", MessageKind::MSG_UPGRADE_UNCONFIRMED, {},
     QT_TRANSLATE_NOOP("OutcomeTable",
                       "Installed, not confirmed: the headset did not answer when it was read back after the update."),
     QT_TRANSLATE_NOOP("OutcomeTable",
                       "Run talvo-qz7 check to confirm the update (unplug the headset and plug it back in if it still "
                       "does not answer).")},
};

const Row &RowOf(UpdateOutcome outcome)
{
    for (const Row &row : kRows) {
        if (row.outcome == outcome)
            return row;
    }
    return kRows[0]; // not reached: every outcome has its row
}

} // namespace

const std::vector<UpdateOutcome> &OutcomeTable::All()
{
    static const std::vector<UpdateOutcome> all = [] {
        std::vector<UpdateOutcome> outcomes;
        for (const Row &row : kRows)
            outcomes.push_back(row.outcome);
        return outcomes;
    }();
    return all;
}

QString OutcomeTable::Name(UpdateOutcome outcome)
{
    return QString::fromLatin1(RowOf(outcome).name);
}

MessageKind OutcomeTable::Kind(UpdateOutcome outcome)
{
    return RowOf(outcome).kind;
}

FailureReason OutcomeTable::Reason(UpdateOutcome outcome)
{
    return RowOf(outcome).reason;
}

QString OutcomeTable::Text(UpdateOutcome outcome, Reader reader)
{
    const Row &row = RowOf(outcome);
    if (row.text)
        return TextFor(reader, kContext, row.text);
    QString text = MessageText::Title(row.kind, reader);
    // The second lines of success and up to date only restate the first.
    if (row.kind == MessageKind::MSG_UPGRADE_FAILURE || row.kind == MessageKind::MSG_HEADSET_NOT_DETECTED)
        text += QLatin1Char(' ') + MessageText::Detail(row.kind, row.reason, reader);
    return text;
}

QString OutcomeTable::NextStep(UpdateOutcome outcome, Reader reader)
{
    const char *next = RowOf(outcome).next;
    return next ? TextFor(reader, kContext, next) : QString();
}

bool OutcomeTable::Failed(UpdateOutcome outcome)
{
    return outcome != UpdateOutcome::Installed && outcome != UpdateOutcome::UpToDate;
}

UpdateOutcome OutcomeTable::OfDownload(DownloadResult result, bool stopped)
{
    // A download that ended by itself is judged as it ended; one that failed
    // after a stop was asked for was stopped. Nothing was sent to a busy
    // headset or one that could not be held, stop or not.
    switch (result) {
    case DownloadResult::Success: return UpdateOutcome::Installed;
    case DownloadResult::Busy: return UpdateOutcome::Busy;
    case DownloadResult::InUse: return UpdateOutcome::InUse;
    case DownloadResult::NoCommunication: return UpdateOutcome::CommunicationFailure;
    case DownloadResult::NoPortLock: return UpdateOutcome::NoPortLock;
    case DownloadResult::DspFailure: return stopped ? UpdateOutcome::Stopped : UpdateOutcome::DspFailure;
    case DownloadResult::McuFailure: return stopped ? UpdateOutcome::Stopped : UpdateOutcome::McuFailure;
    case DownloadResult::Disconnected: return stopped ? UpdateOutcome::Stopped : UpdateOutcome::Disconnected;
    }
    return UpdateOutcome::CommunicationFailure;
}

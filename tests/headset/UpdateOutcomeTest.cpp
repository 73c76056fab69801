// What each way an update can end tells: the windows' message, the name the
// command line and scripts read, the sentence a person reads; and how a
// download's result becomes an outcome.
#include "headset/MessageText.h"
#include "headset/UpdateOutcome.h"

#include <gtest/gtest.h>
#include <iterator>

namespace {

// Each row holds what the five OutcomeTable lookups must return for one outcome, and the loop asks
// for them independently, so a change to one lookup shows up without hiding the others.
TEST(UpdateOutcome, EachOutcomeHasItsMessageNameAndSentence)
{
    using O = UpdateOutcome;
    using K = MessageKind;
    using R = FailureReason;
    struct Case
    {
        O outcome;
        const char *name;
        K kind;
        // R{} stands where no reason goes with the outcome. Stopped is the row to watch: its kind
        // is MSG_UPGRADE_FAILURE, yet it has no reason.
        R reason;
        // Failure does not follow from the kind: Unconfirmed and NotDetected count as failed
        // although neither has MSG_UPGRADE_FAILURE.
        bool failed;
        const char *text;
    } cases[] = {
        {O::Installed, "installed", K::MSG_UPGRADE_SUCCESS, R{}, false, "Firmware Upgrade Successful."},
        {O::UpToDate, "up-to-date", K::MSG_UP_TO_DATE, R{}, false, "Your Firmware is Up-To-Date."},
        {O::Busy, "busy", K::MSG_UPGRADE_FAILURE, R::FAILURE_BUSY, true,
         "Firmware Upgrade Failure. Another program is updating this headset. Nothing was installed."},
        {O::InUse, "in-use", K::MSG_UPGRADE_FAILURE, R::FAILURE_IN_USE, true,
         "Firmware Upgrade Failure. Another program is reading this headset. Nothing was installed."},
        {O::NoPortLock, "no-port-lock", K::MSG_UPGRADE_FAILURE, R::FAILURE_PORT_LOCK, true,
         "Firmware Upgrade Failure. This computer does not let the update lock the headset's USB port. Nothing was "
         "installed."},
        {O::NotDetected, "not-detected", K::MSG_HEADSET_NOT_DETECTED, R{}, true,
         "Talvo QZ7 headset not detected. Please connect your headset to USB."},
        {O::CommunicationFailure, "no-communication", K::MSG_UPGRADE_FAILURE, R::FAILURE_NO_COMMUNICATION, true,
         "Firmware Upgrade Failure. Unable to communicate with headset."},
        {O::DspFailure, "dsp-failure", K::MSG_UPGRADE_FAILURE, R::FAILURE_DSP, true,
         "Firmware Upgrade Failure. DSP firmware upgrade failure."},
        {O::McuFailure, "mcu-failure", K::MSG_UPGRADE_FAILURE, R::FAILURE_MCU, true,
         "Firmware Upgrade Failure. MCU firmware upgrade failure."},
        {O::Disconnected, "disconnected", K::MSG_UPGRADE_FAILURE, R::FAILURE_DISCONNECTED, true,
         "Firmware Upgrade Failure. Headset disconnected during update."},
        {O::Stopped, "stopped", K::MSG_UPGRADE_FAILURE, R{}, true,
         "Stopped. The headset is left as an unplug would leave it: run the update again."},
        // Sent and acknowledged, never read back: no failure is claimed.
        {O::Unconfirmed, "unconfirmed", K::MSG_UPGRADE_UNCONFIRMED, R{}, true,
         "Installed, not confirmed: the headset did not answer when it was read back after the update."},
    };
    // An outcome added to All() without a row here fails on this count. The loop below walks the
    // rows, so it would not notice the gap by itself.
    EXPECT_EQ(OutcomeTable::All().size(), std::size(cases));
    for (const Case &c : cases) {
        EXPECT_EQ(OutcomeTable::Name(c.outcome), c.name);
        // From here on the row's name is printed with a mismatch, because a bare kind, reason or
        // flag would not tell which outcome broke.
        EXPECT_EQ(OutcomeTable::Kind(c.outcome), c.kind) << c.name;
        EXPECT_EQ(OutcomeTable::Reason(c.outcome), c.reason) << c.name;
        EXPECT_EQ(OutcomeTable::Failed(c.outcome), c.failed) << c.name;
        EXPECT_EQ(OutcomeTable::Text(c.outcome), c.text) << c.name;
    }
}

// After every failure the command line says what to do next.
TEST(UpdateOutcome, EveryFailureNamesTheNextStep)
{
    for (const UpdateOutcome outcome : OutcomeTable::All()) {
        const bool next = !OutcomeTable::NextStep(outcome).isEmpty();
        const bool said = OutcomeTable::Text(outcome).contains(QStringLiteral("run the update again"));
        // The equality works in both directions. Busy has no such words in its sentence, so its
        // NextStep must not be empty; Stopped already says "run the update again" and passes
        // without one; Installed must have neither, or a success would ask for more work.
        EXPECT_EQ(next || said, OutcomeTable::Failed(outcome)) << OutcomeTable::Name(outcome).toStdString();
    }
    EXPECT_EQ(OutcomeTable::NextStep(UpdateOutcome::Disconnected), "Plug the headset back in and run the update again.");
    // Only the beginning is fixed, so the rest of the advice can be reworded. An unconfirmed
    // install is to be checked first, not repeated.
    EXPECT_TRUE(OutcomeTable::NextStep(UpdateOutcome::Unconfirmed).startsWith(QStringLiteral("Run talvo-qz7 check")));
}

// The second argument of OfDownload says whether a stop was requested. It turns the DSP, MCU and
// disconnection failures into Stopped, but a download that succeeded anyway stays Installed.
TEST(UpdateOutcome, DownloadResults)
{
    using D = DownloadResult;
    using O = UpdateOutcome;
    struct Case
    {
        D result;
        // Expected outcomes without a stop and with one, in that order.
        O asEnded, afterAStop;
    } cases[] = {
        {D::Success, O::Installed, O::Installed},
        {D::DspFailure, O::DspFailure, O::Stopped},
        {D::McuFailure, O::McuFailure, O::Stopped},
        {D::Disconnected, O::Disconnected, O::Stopped},
        // Nothing was sent: a stop changes nothing.
        {D::Busy, O::Busy, O::Busy},
        {D::InUse, O::InUse, O::InUse},
        {D::NoPortLock, O::NoPortLock, O::NoPortLock},
        {D::NoCommunication, O::CommunicationFailure, O::CommunicationFailure},
    };
    for (const Case &c : cases) {
        // The result is printed as its number, to be looked up in DownloadResult.
        EXPECT_EQ(OutcomeTable::OfDownload(c.result, false), c.asEnded) << int(c.result);
        EXPECT_EQ(OutcomeTable::OfDownload(c.result, true), c.afterAStop) << int(c.result);
    }
}

TEST(MessageText, KindsOutsideTheTableHaveNoLines)
{
    EXPECT_TRUE(MessageText::Known(MessageKind::MSG_UPGRADE_UNCONFIRMED));
    EXPECT_FALSE(MessageText::Known(static_cast<MessageKind>(6)));
    // A negative kind must be caught as well as one that is too large, and gives an empty text.
    EXPECT_TRUE(MessageText::Title(static_cast<MessageKind>(-1)).isEmpty());
    // Stopped carries this same pair, so its sentence cannot come from Detail.
    EXPECT_TRUE(MessageText::Detail(MessageKind::MSG_UPGRADE_FAILURE, FailureReason{}).isEmpty());
    // A reason passed with a kind that is not a failure is ignored: FAILURE_DSP leaves the
    // up-to-date line as it is.
    EXPECT_EQ(MessageText::Detail(MessageKind::MSG_UP_TO_DATE, FailureReason::FAILURE_DSP),
              "Your headset already has the latest firmware available.");
}

} // namespace

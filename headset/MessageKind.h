#pragma once

#include "headset/DownloadResult.h"

// What a CMessageDlg shows: its icon and both lines of text follow from the
// kind alone (and, for a failed update, from the reason).
enum class MessageKind {
    MSG_INSTALL_WARNING = 0,      // before an install: do not unplug
    MSG_HEADSET_NOT_DETECTED = 1, // connect the headset
    MSG_UP_TO_DATE = 2,           // nothing to install
    MSG_UPGRADE_SUCCESS = 3,      // the update is installed
    MSG_UPGRADE_FAILURE = 4,      // the update failed; the reason is the second line
    MSG_UPGRADE_UNCONFIRMED = 5,  // the update was sent, and the headset could not be read back
};

// Why an update failed (MSG_UPGRADE_FAILURE). The value-initialised reason
// (0) names none: the second line stays empty.
enum class FailureReason {
    FAILURE_DSP = 1,
    FAILURE_MCU = 2,
    FAILURE_DISCONNECTED = 3,
    FAILURE_NO_COMMUNICATION = 4,
    FAILURE_BUSY = 5,   // another program is writing to the headset
    FAILURE_IN_USE = 6, // another program is reading the headset
    FAILURE_PORT_LOCK = 7, // the headset's USB port cannot be locked on this computer
};

// The reason shown for a download that ended in RESULT; none for a success.
constexpr FailureReason FailureReasonFor(DownloadResult result)
{
    switch (result) {
    case DownloadResult::DspFailure: return FailureReason::FAILURE_DSP;
    case DownloadResult::McuFailure: return FailureReason::FAILURE_MCU;
    case DownloadResult::Disconnected: return FailureReason::FAILURE_DISCONNECTED;
    case DownloadResult::Busy: return FailureReason::FAILURE_BUSY;
    case DownloadResult::InUse: return FailureReason::FAILURE_IN_USE;
    case DownloadResult::NoCommunication: return FailureReason::FAILURE_NO_COMMUNICATION;
    case DownloadResult::NoPortLock: return FailureReason::FAILURE_PORT_LOCK;
    case DownloadResult::Success: break;
    }
    return FailureReason{};
}

#include "headset/MessageText.h"

#include <iterator>

namespace {

struct Lines
{
    const char *szTitle;
    const char *szDetail; // null: chosen by the failure reason
};

// Indexed by MessageKind.
const Lines kMessages[] = {
    {" ", "Do not unplug your headset or close this utility until the update is complete."},
    {"Talvo QZ7 headset not detected.", "Please connect your headset to USB."},
    {"Your Firmware is Up-To-Date.", "Your headset already has the latest firmware available."},
    {"Firmware Upgrade Successful.",
     "Your headset is updated with the latest firmware. Unplug your headset from USB and power it on."},
    {"Firmware Upgrade Failure.", nullptr},
    {"Firmware Upgrade Not Confirmed.",
     "The update was sent, but your headset did not answer when it was read back. Unplug your headset from USB "
     "and plug it back in to read it again."},
};

QString FailureText(FailureReason reason)
{
    switch (reason) {
    case FailureReason::FAILURE_DSP: return QStringLiteral("DSP firmware upgrade failure.");
    case FailureReason::FAILURE_MCU: return QStringLiteral("MCU firmware upgrade failure.");
    case FailureReason::FAILURE_DISCONNECTED: return QStringLiteral("Headset disconnected during update.");
    case FailureReason::FAILURE_NO_COMMUNICATION: return QStringLiteral("Unable to communicate with headset.");
    case FailureReason::FAILURE_BUSY:
        return QStringLiteral("Another program is updating this headset. Nothing was installed.");
    case FailureReason::FAILURE_IN_USE:
        return QStringLiteral("Another program is reading this headset. Nothing was installed.");
    case FailureReason::FAILURE_PORT_LOCK:
        return QStringLiteral("This computer does not let the update lock the headset's USB port. Nothing was "
                              "installed.");
    }
    return QString();
}

} // namespace

bool MessageText::Known(MessageKind kind)
{
    const int k = static_cast<int>(kind);
    return k >= 0 && k < int(std::size(kMessages));
}

QString MessageText::Title(MessageKind kind)
{
    return Known(kind) ? QString::fromLatin1(kMessages[int(kind)].szTitle) : QString();
}

QString MessageText::Detail(MessageKind kind, FailureReason reason)
{
    if (!Known(kind))
        return QString();
    const char *detail = kMessages[int(kind)].szDetail;
    return detail ? QString::fromLatin1(detail) : FailureText(reason);
}

/*
 * Supplies the two lines of a message from its kind, with the failure reason choosing the second
 * line where the table holds null. Title and Detail both check the kind before indexing the table
 * and return an empty string for one outside it. The table holds the source texts only; TextFor is
 * applied at each call, so the reader can differ from one call to the next.
 */
#include "headset/MessageText.h"

#include <iterator>

namespace {

// Must equal the context spelled out in the QT_TRANSLATE_NOOP marks: Qt finds a translation by
// context and source text together. The marks repeat it as a literal because the extraction tool
// reads the source.
constexpr char kContext[] = "MessageText";

struct Lines
{
    const char *szTitle;
    const char *szDetail; // null: chosen by the failure reason
};

// Indexed by MessageKind. The warning's first line is a single space, and
// stays one in every language.
const Lines kMessages[] = {
    {" ", QT_TRANSLATE_NOOP("MessageText",
                            "Do not unplug your headset or close this utility until the update is complete.")},
    {QT_TRANSLATE_NOOP("MessageText", "Talvo QZ7 headset not detected."),
     QT_TRANSLATE_NOOP("MessageText", "Please connect your headset to USB.")},
    {QT_TRANSLATE_NOOP("MessageText", "Your Firmware is Up-To-Date."),
     QT_TRANSLATE_NOOP("MessageText", "Your headset already has the latest firmware available.")},
    {QT_TRANSLATE_NOOP("MessageText", "Firmware Upgrade Successful."),
     QT_TRANSLATE_NOOP("MessageText",
                       "Your headset is updated with the latest firmware. Unplug your headset from USB and power it "
                       "on.")},
    {QT_TRANSLATE_NOOP("MessageText", "Firmware Upgrade Failure."), nullptr},
    {QT_TRANSLATE_NOOP("MessageText", "Firmware Upgrade Not Confirmed."),
     QT_TRANSLATE_NOOP("MessageText",
                       "The update was sent, but your headset did not answer when it was read back. Unplug your "
                       "headset from USB and plug it back in to read it again.")},
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// reason added without a text.
const char *FailureText(FailureReason reason)
{
    switch (reason) {
    case FailureReason::FAILURE_DSP: return QT_TRANSLATE_NOOP("MessageText", "DSP firmware upgrade failure.");
    case FailureReason::FAILURE_MCU: return QT_TRANSLATE_NOOP("MessageText", "MCU firmware upgrade failure.");
    case FailureReason::FAILURE_DISCONNECTED:
        return QT_TRANSLATE_NOOP("MessageText", "Headset disconnected during update.");
    case FailureReason::FAILURE_NO_COMMUNICATION:
        return QT_TRANSLATE_NOOP("MessageText", "Unable to communicate with headset.");
    case FailureReason::FAILURE_BUSY:
        return QT_TRANSLATE_NOOP("MessageText", "Another program is updating this headset. Nothing was installed.");
    case FailureReason::FAILURE_IN_USE:
        return QT_TRANSLATE_NOOP("MessageText", "Another program is reading this headset. Nothing was installed.");
    case FailureReason::FAILURE_PORT_LOCK:
        return QT_TRANSLATE_NOOP("MessageText",
                                 "This computer does not let the update lock the headset's USB port. Nothing was "
                                 "installed.");
    }
    // Reached for the value-initialised reason, 0, which has no enumerator; Detail turns the null
    // into an empty line.
    return nullptr;
}

} // namespace

bool MessageText::Known(MessageKind kind)
{
    // The bound follows the table, so a new kind is known only once it has a row. Rows must stay
    // in the order of the enumerators: MSG_UPGRADE_UNCONFIRMED is 5 and has the sixth row.
    const int k = static_cast<int>(kind);
    return k >= 0 && k < int(std::size(kMessages));
}

QString MessageText::Title(MessageKind kind, Reader reader)
{
    if (!Known(kind))
        return QString();
    const char *title = kMessages[int(kind)].szTitle;
    // The blank first line is no text to translate.
    return title[0] == ' ' ? QString::fromLatin1(title) : TextFor(reader, kContext, title);
}

QString MessageText::Detail(MessageKind kind, FailureReason reason, Reader reader)
{
    if (!Known(kind))
        return QString();
    const char *detail = kMessages[int(kind)].szDetail;
    // Only the MSG_UPGRADE_FAILURE row has a null detail, so a reason passed with another kind is
    // ignored: MSG_UP_TO_DATE with FAILURE_DSP still gives the up-to-date text.
    if (!detail)
        detail = FailureText(reason);
    return detail ? TextFor(reader, kContext, detail) : QString();
}

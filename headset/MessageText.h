#pragma once

#include "headset/MessageKind.h"

#include "resources/Phrase.h"

#include <QString>

// The two lines of every message the utility gives a person, written once:
// the windows' message dialog shows them, the command line prints them.
class MessageText
{
public:
    // A kind outside the table has neither line.
    static bool Known(MessageKind kind);
    // The first line ("Firmware Upgrade Failure.").
    static QString Title(MessageKind kind, Reader reader = Reader::Person);
    // The second line; for MSG_UPGRADE_FAILURE the one of REASON (empty for
    // none).
    static QString Detail(MessageKind kind, FailureReason reason = {}, Reader reader = Reader::Person);
};

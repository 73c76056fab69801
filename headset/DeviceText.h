#pragma once

#include <QByteArray>
#include <QString>

// Text that comes from a headset (its model and serial number) and may hold
// anything a faulty or foreign device sends: made safe before a person sees
// it, on a terminal or in a window.
class DeviceText
{
public:
    // TEXT with every character that would act instead of show written out
    // as an escape: the C0 controls, DEL and the C1 controls (U+0000 to
    // U+001F, U+007F to U+009F) and the other characters below U+0100 that do
    // (the soft hyphen) as "\x1b"; the format characters above (bidi
    // overrides such as U+202E, zero-width characters such as U+200B), the
    // line and paragraph separators and a lone surrogate as "\u202e", or
    // "\U000e0001" beyond U+FFFF. Every other character stays, "Zürich" as
    // it is.
    //
    // A backslash stays a backslash: the result is for reading, not for
    // parsing back (scripts have the exact text in the JSON). A device text
    // that holds the four characters "\x1b" reads like one that holds ESC,
    // and both are harmless; in return a text already made printable comes
    // through unchanged, so a value that passes two layers is not mangled.
    static QString Printable(const QString &text);

    // JSON text (UTF-8, as QJsonDocument writes it) with the characters that
    // Printable writes out also written as \u escapes: QJsonDocument escapes
    // the C0 controls but leaves DEL, the C1 controls and the format
    // characters raw. The document read back is the same.
    static QByteArray PrintableJson(const QByteArray &json);
};

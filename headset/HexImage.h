#pragma once

#include <QByteArrayView>
#include <QString>

// Checks an Intel HEX image before any of it is sent: every line a
// well-formed record with a valid checksum, short enough for one MCU data
// packet, and the end-of-file record last.
class HexImage
{
public:
    // The longest line (without its line end) that fits one data packet.
    static constexpr int kMaxLineLength = 58;

    // True when the image may be sent; otherwise *why says what is wrong.
    static bool Check(QByteArrayView text, QString *why = nullptr);
    // The same check; on a fault, *faultLine is the number of the line at
    // fault (counted from 1; 0 for the image as a whole) and *what says what
    // is wrong with it.
    static bool Check(QByteArrayView text, int *faultLine, QString *what);
    // A fault as the first Check() describes it: "line N: WHAT".
    static QString Fault(int faultLine, const QString &what);
};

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
};

/*
 * Walks the image line by line and stops at the first fault, handing back its line number and text
 * through pointers that may be null. The three-argument check does the work; the other one wraps
 * it and joins both parts into a single message. Within a line the order of the tests matters: the
 * length bounds come first, because the decoding relies on them to stay inside both the line and
 * the byte buffer.
 */
#include "headset/HexImage.h"

#include "headset/TextLines.h"

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool Report(int *faultLine, QString *what, int line, const char *text)
{
    if (faultLine)
        *faultLine = line;
    if (what)
        *what = QLatin1String(text);
    return false;
}

} // namespace

bool HexImage::Check(QByteArrayView text, QString *why)
{
    int line = 0;
    QString what;
    if (Check(text, &line, &what))
        return true;
    if (why)
        *why = Fault(line, what);
    return false;
}

QString HexImage::Fault(int faultLine, const QString &what)
{
    return QStringLiteral("line %1: %2").arg(faultLine).arg(what);
}

bool HexImage::Check(QByteArrayView text, int *faultLine, QString *what)
{
    auto Fail = [faultLine, what](int line, const char *message) { return Report(faultLine, what, line, message); };
    if (text.isEmpty())
        return Fail(0, "empty image");
    bool endSeen = false;
    int number = 0;
    TextLines lines(text);
    QByteArrayView line;
    while (lines.Next(line)) {
        ++number;

        if (endSeen)
            return Fail(number, "text after the end-of-file record");
        if (line.size() > kMaxLineLength)
            return Fail(number, "line too long for one packet");
        if (line.size() < 11 || line[0] != ':' || (line.size() - 1) % 2 != 0)
            return Fail(number, "not a record");
        // The length is odd and at most 58 by now, so at most 28 bytes go into these 29.
        std::uint8_t bytes[kMaxLineLength / 2];
        const int count = static_cast<int>((line.size() - 1) / 2);
        std::uint8_t sum = 0;
        for (int i = 0; i < count; ++i) {
            const int hi = HexDigit(line[1 + 2 * i]), lo = HexDigit(line[2 + 2 * i]);
            if (hi < 0 || lo < 0)
                return Fail(number, "not a hexadecimal digit");
            bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
            sum = static_cast<std::uint8_t>(sum + bytes[i]);
        }
        // The first byte counts the data alone; the other five are that byte, two of address, the
        // type and the checksum. ":00000001FF" decodes to 5 bytes and starts with 0, so 0 + 5
        // matches.
        if (bytes[0] + 5 != count)
            return Fail(number, "length does not match the record");
        // The sum includes the checksum byte, so a good record wraps to zero: 0x01 + 0xFF = 0x100,
        // kept as 0x00.
        if (sum != 0)
            return Fail(number, "checksum does not match");
        const std::uint8_t type = bytes[3];
        if (type > 0x05)
            return Fail(number, "unknown record type");
        if (type == 0x01) {
            if (bytes[0] != 0)
                return Fail(number, "end-of-file record with data");
            endSeen = true;
        }
    }
    if (!endSeen)
        return Fail(number, "no end-of-file record");
    return true;
}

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

bool Fail(QString *why, int line, const char *what)
{
    if (why)
        *why = QStringLiteral("line %1: %2").arg(line).arg(QLatin1String(what));
    return false;
}

} // namespace

bool HexImage::Check(QByteArrayView text, QString *why)
{
    if (text.isEmpty())
        return Fail(why, 0, "empty image");
    bool endSeen = false;
    int number = 0;
    TextLines lines(text);
    QByteArrayView line;
    while (lines.Next(line)) {
        ++number;

        if (endSeen)
            return Fail(why, number, "text after the end-of-file record");
        if (line.size() > kMaxLineLength)
            return Fail(why, number, "line too long for one packet");
        if (line.size() < 11 || line[0] != ':' || (line.size() - 1) % 2 != 0)
            return Fail(why, number, "not a record");
        std::uint8_t bytes[kMaxLineLength / 2];
        const int count = static_cast<int>((line.size() - 1) / 2);
        std::uint8_t sum = 0;
        for (int i = 0; i < count; ++i) {
            const int hi = HexDigit(line[1 + 2 * i]), lo = HexDigit(line[2 + 2 * i]);
            if (hi < 0 || lo < 0)
                return Fail(why, number, "not a hexadecimal digit");
            bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
            sum = static_cast<std::uint8_t>(sum + bytes[i]);
        }
        if (bytes[0] + 5 != count)
            return Fail(why, number, "length does not match the record");
        if (sum != 0)
            return Fail(why, number, "checksum does not match");
        const std::uint8_t type = bytes[3];
        if (type > 0x05)
            return Fail(why, number, "unknown record type");
        if (type == 0x01) {
            if (bytes[0] != 0)
                return Fail(why, number, "end-of-file record with data");
            endSeen = true;
        }
    }
    if (!endSeen)
        return Fail(why, number, "no end-of-file record");
    return true;
}

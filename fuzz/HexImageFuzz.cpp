// Fuzz target: the check of an Intel HEX image before any of it is sent.
// Any text is read without leaving it; a text the check accepts is one the
// MCU transfer can send whole: every line a record that fits one packet,
// the end-of-file record last, and a reason given for every refusal.
#include "headset/HexImage.h"

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // An exact copy, so that a read past the end is caught.
    const QByteArray text(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QString why;
    const bool ok = HexImage::Check(QByteArrayView(text), &why);
    if (!ok) {
        Check(!why.isEmpty());
        return 0;
    }
    QList<QByteArray> lines = text.split('\n');
    if (text.endsWith('\n'))
        lines.removeLast();
    Check(!lines.isEmpty());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        Check(line.size() >= 11 && line.size() <= HexImage::kMaxLineLength && line.startsWith(':'));
        Check((i + 1 == lines.size()) == (line.mid(7, 2) == "01"));
    }
    return 0;
}

#include "headset/DeviceText.h"

#include <QChar>

namespace {

// True for a character that a terminal or a text layout acts on instead of
// showing it.
bool Acts(char32_t c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    if (QChar::isSurrogate(c))
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return false;
    }
}

// Calls EACH(code point, UTF-16 units) for every character of TEXT; a lone
// surrogate counts as a character of its own.
template <typename Each> void ForEachCharacter(const QString &text, Each each)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            each(QChar::surrogateToUcs4(u, text.at(i + 1).unicode()), QStringView(text).sliced(i, 2));
            ++i;
        } else {
            each(char32_t(u), QStringView(text).sliced(i, 1));
        }
    }
}

} // namespace

QString DeviceText::Printable(const QString &text)
{
    QString out;
    out.reserve(text.size());
    ForEachCharacter(text, [&out](char32_t c, QStringView units) {
        if (!Acts(c))
            out += units;
        else if (c < 0x100)
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else if (c < 0x10000)
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
    });
    return out;
}

QByteArray DeviceText::PrintableJson(const QByteArray &json)
{
    // JSON's structure is ASCII and every backslash in it starts an escape,
    // so a raw character found here stands inside a string.
    const QString text = QString::fromUtf8(json);
    QString out;
    out.reserve(text.size());
    ForEachCharacter(text, [&out](char32_t c, QStringView units) {
        if (!Acts(c)) {
            out += units;
            return;
        }
        for (QChar unit : units)
            out += QStringLiteral("\\u%1").arg(uint(unit.unicode()), 4, 16, QLatin1Char('0'));
    });
    return out.toUtf8();
}

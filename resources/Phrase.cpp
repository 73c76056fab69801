/*
 * Turns a phrase into text only when asked: one without a source gives its stored text, and one
 * with a source first resolves its values for the same reader, then fills them into the sentence.
 */
#include "resources/Phrase.h"

#include <QStringList>

Phrase::Phrase(const char *context, const char *source, std::vector<Phrase> values)
    : m_context(context), m_source(source), m_values(std::move(values))
{
}

Phrase::Phrase(const QString &text) : m_text(text) {}

QString Phrase::Text(Reader reader) const
{
    if (!m_source)
        return m_text;
    QStringList values;
    for (const Phrase &value : m_values)
        values << value.Text(reader);
    return Fill(TextFor(reader, m_context, m_source), values);
}

QString Phrase::Fill(const QString &text, const QStringList &values)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'%' && i + 1 < text.size() && text[i + 1].isDigit() && text[i + 1] != u'0') {
            qsizetype end = i + 2;
            if (end < text.size() && text[end].isDigit())
                ++end;
            const int number = text.mid(i + 1, end - i - 1).toInt();
            // A number beyond the values leaves its marker as it stands: with three values, "%10"
            // stays "%10" and is not read as "%1" followed by a 0.
            if (number <= values.size()) {
                out += values[number - 1];
                i = end - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

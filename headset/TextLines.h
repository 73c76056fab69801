#pragma once

#include <QByteArrayView>

// Walks a text of single-byte characters line by line. Lines end at LF; a CR
// before the LF is dropped where there is one, so lines ending in LF alone
// keep their last character. A last line without a line end counts; nothing
// follows a final line end.
class TextLines
{
public:
    explicit TextLines(QByteArrayView text) : m_text(text) {}

    // The next line, without its line end; false when the text is used up.
    bool Next(QByteArrayView &line)
    {
        if (m_start >= m_text.size())
            return false;
        qsizetype end = m_text.indexOf('\n', m_start);
        if (end < 0)
            end = m_text.size();
        line = m_text.sliced(m_start, end - m_start);
        m_start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        return true;
    }

    // True when the line last taken was the text's last.
    bool AtEnd() const { return m_start >= m_text.size(); }

private:
    QByteArrayView m_text;
    qsizetype m_start = 0;
};

#pragma once

#include <QCoreApplication>
#include <QString>
#include <vector>

// Who reads a text. A person reads it in the language of the user's locale
// (the translation Translations::Install loaded, English without one); a
// program (the JSON, the trace, the system log) reads it as the source
// writes it, in English, whatever the locale.
enum class Reader { Person, Program };

// SOURCE, marked for translation in CONTEXT (QT_TRANSLATE_NOOP), as READER
// reads it.
inline QString TextFor(Reader reader, const char *context, const char *source)
{
    return reader == Reader::Program ? QString::fromUtf8(source) : QCoreApplication::translate(context, source);
}

// A sentence told to a person in the user's language and to a program in
// English, made where it is known and told later: a source text marked for
// translation (QT_TRANSLATE_NOOP(CONTEXT, SOURCE)) and the values of its
// %1, %2, ... A value is data (a path, a user's name, a number, the system's
// own error text) and is never translated; a value may also be a phrase of
// its own, told in the same language as the sentence.
class Phrase
{
public:
    Phrase() = default;
    Phrase(const char *context, const char *source, std::vector<Phrase> values = {});
    // A value: TEXT as it is, in every language.
    Phrase(const QString &text); // NOLINT(google-explicit-constructor): values read as plain strings

    bool IsEmpty() const { return !m_source && m_text.isEmpty(); }
    QString Text(Reader reader = Reader::Person) const;

    // TEXT with %1 to %99 replaced by VALUES in one pass (a value that holds
    // "%2" stays as it is); a marker without its value is left in place.
    static QString Fill(const QString &text, const QStringList &values);

private:
    const char *m_context = nullptr;
    const char *m_source = nullptr;
    std::vector<Phrase> m_values;
    QString m_text; // a value
};

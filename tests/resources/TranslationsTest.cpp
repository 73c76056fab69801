// The program's texts in the user's language: which translation a locale
// finds (as gettext reads the environment), and a sentence told to a person
// in that language and to a program in English.
#include "resources/Phrase.h"
#include "resources/Translations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTranslator>
#include <gtest/gtest.h>
#include <map>

namespace {

// The translations the build made, where a program in build/bin finds them.
QString BuildFolder()
{
    return Translations::Folder(QCoreApplication::applicationDirPath());
}

TEST(Translations, LanguagesAreReadFromTheEnvironmentAsGettextReadsIt)
{
    using Env = std::map<std::string, QString>;
    const struct
    {
        Env env;
        QStringList languages;
    } cases[] = {
        {{}, {}},
        {{{"LANG", "de_DE.UTF-8"}}, {"de_DE.UTF-8"}},
        // LC_ALL before LC_MESSAGES before LANG; an empty one does not count.
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, {"fr_FR.UTF-8"}},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}, {"LC_ALL", "en_GB.UTF-8"}}, {"en_GB.UTF-8"}},
        {{{"LANG", "fr_FR.UTF-8"}, {"LC_ALL", ""}}, {"fr_FR.UTF-8"}},
        // LANGUAGE's list comes first, but not in the C locale.
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "fr:en"}}, {"fr", "en", "de_DE.UTF-8"}},
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "fr"}}, {}},
        {{{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, {}},
        {{{"LC_ALL", "POSIX"}}, {}},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", ":"}}, {"de_DE.UTF-8"}},
    };
    for (const auto &c : cases) {
        const auto env = [&c](const char *name) {
            const auto it = c.env.find(name);
            return it == c.env.end() ? QString() : it->second;
        };
        EXPECT_EQ(Translations::Languages(env), c.languages) << c.languages.join(u',').toStdString();
    }
}

TEST(Translations, EachLocaleNameFindsItsLanguageAndOthersFindEnglish)
{
    const struct
    {
        QStringList languages;
        const char *file; // empty: English, no translation
    } cases[] = {
        {{"de_DE.UTF-8"}, "talvo_de.qm"},
        {{"de_AT"}, "talvo_de.qm"},
        {{"de_DE.UTF-8@euro"}, "talvo_de.qm"},
        {{"de"}, "talvo_de.qm"},
        {{"fr_FR.UTF-8"}, "talvo_fr.qm"},
        {{"fr_CA.utf8"}, "talvo_fr.qm"},
        {{"en_US.UTF-8"}, ""},
        {{"ja_JP.UTF-8"}, ""},
        {{"talvo"}, ""},
        {{}, ""},
        // The first that has a translation: none for English, then French.
        {{"en", "fr_FR.UTF-8", "de_DE.UTF-8"}, "talvo_fr.qm"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.languages.join(u',').toStdString());
        const std::unique_ptr<QTranslator> found = Translations::Find(c.languages, BuildFolder());
        if (!*c.file) {
            EXPECT_FALSE(found) << found->filePath().toStdString();
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(QFileInfo(found->filePath()).fileName(), QString::fromLatin1(c.file));
    }
}

TEST(Phrase, FillsItsValuesInOnePass)
{
    EXPECT_EQ(Phrase::Fill("%1 is %2", {"a", "b"}), "a is b");
    // A value is never read for markers.
    EXPECT_EQ(Phrase::Fill("%1 then %2", {"%2", "x"}), "%2 then x");
    // A marker without its value, and a percent sign, stay.
    EXPECT_EQ(Phrase::Fill("%1 of %3, 50 %", {"a"}), "a of %3, 50 %");
    EXPECT_EQ(Phrase::Fill("%2 before %1", {"a", "b"}), "b before a");
}

TEST(Phrase, TellsAPersonTheUsersLanguageAndAProgramEnglish)
{
    const std::unique_ptr<QTranslator> german = Translations::Find({"de"}, BuildFolder());
    ASSERT_TRUE(german);
    QCoreApplication::installTranslator(german.get());
    const Phrase problem("DeviceLock", QT_TRANSLATE_NOOP("DeviceLock", "%1 is %2, not a lock file: remove it"),
                         {QStringLiteral("/run/x.lock"), Phrase("DeviceLock", QT_TRANSLATE_NOOP("DeviceLock", "a folder"))});
    const QString english = problem.Text(Reader::Program);
    const QString person = problem.Text();
    QCoreApplication::removeTranslator(german.get());

    EXPECT_EQ(english, "/run/x.lock is a folder, not a lock file: remove it");
    // The value as it is, the phrase in it in the same language.
    EXPECT_NE(person, english);
    EXPECT_TRUE(person.startsWith("/run/x.lock ")) << person.toStdString();
    EXPECT_TRUE(person.contains(german->translate("DeviceLock", "a folder"))) << person.toStdString();
    EXPECT_FALSE(person.contains("folder")) << person.toStdString();
    // Without a translation a person reads the English.
    EXPECT_EQ(problem.Text(), english);
    EXPECT_TRUE(Phrase().IsEmpty());
    EXPECT_EQ(Phrase(QStringLiteral("x")).Text(Reader::Program), "x");
}

} // namespace

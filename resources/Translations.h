#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QCoreApplication;
class QTranslator;

// The program's texts in the user's language: the compiled translations
// (talvo_LANG.qm) installed beside the program, in
// PREFIX/share/talvo-firmware-update/translations for PREFIX/bin/PROGRAM
// (in a build, build/share/... beside build/bin/). The language is the
// locale's for messages, looked up as gettext does; English, the texts as
// the sources write them, when there is no translation for it.
//
// Once per process, before or after the application object is made:
//   Translations::Load();            // reads the environment and the file
//   Translations::Install(app);      // tr() and translate() use it from now on
// Texts wanted before the application object exists (--help, a failure to
// open the display) are looked up with Text().
class Translations
{
public:
    // The folder of the translations, for a program in PROGRAM_DIR.
    static QString Folder(const QString &programDir);

    // The languages to look for, best first, from the environment as
    // gettext reads it: the locale for messages is LC_ALL, else LC_MESSAGES,
    // else LANG (the first one set and not empty); none when it is unset,
    // "C" or "POSIX" (English, whatever else is set). Otherwise LANGUAGE's
    // list, when set, comes before the locale. Each name as written
    // ("de_DE.UTF-8"); a file is found for it as QTranslator does, dropping
    // ".UTF-8", then "_DE" (and a modifier, "@euro").
    static QStringList Languages(const std::function<QString(const char *)> &environment);
    // The translation in FOLDER of the first of LANGUAGES that has one
    // ("talvo_de.qm" for "de_DE.UTF-8@euro"), loaded; null when none has.
    static std::unique_ptr<QTranslator> Find(const QStringList &languages, const QString &folder);

    // Loads the translation of the first of this process's languages that
    // has one (once; later calls do nothing). With QT, Qt's own words in that
    // language too (a text view's menu), where Debian's qt6-translations-l10n
    // has them. Returns the file loaded, empty for English.
    static QString Load(bool qt = false);
    // Makes APP translate with what Load loaded (loading it first if need be).
    static void Install(QCoreApplication &app, bool qt = false);
    // SOURCE of CONTEXT in the loaded language, with or without an
    // application object.
    static QString Text(const char *context, const char *source);
};

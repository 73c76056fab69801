/*
 * Picks one translation file by the languages of the environment and keeps it, with Qt's own words
 * when wanted, in one state shared by the whole process. Load settles that state once under its
 * mutex, and Install and Text read it under the same mutex. The translators stay owned here,
 * because an application only refers to those installed in it. Once there is an application
 * object, Text asks that instead, so it finds the translation only after Install.
 */
#include "resources/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMutex>
#include <QTranslator>
#include <memory>

namespace {

struct Loaded
{
    QMutex mutex;
    bool done = false;
    QString file;
    std::unique_ptr<QTranslator> own;
    std::unique_ptr<QTranslator> qt;
};

Loaded &loaded()
{
    static Loaded s;
    return s;
}

QString ProgramDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object: the program as the kernel ran it.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path();
}

} // namespace

QString Translations::Folder(const QString &programDir)
{
    // "/opt/x/bin" gives "/opt/x/share/talvo-firmware-update/translations": cleanPath resolves the
    // ".." in the text alone, without following links.
    return QDir::cleanPath(programDir + QStringLiteral("/../share/talvo-firmware-update/translations"));
}

QStringList Translations::Languages(const std::function<QString(const char *)> &environment)
{
    QString locale;
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = environment(name);
        if (!locale.isEmpty())
            break;
    }
    if (locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX") ||
        locale.startsWith(QLatin1String("C.")) || locale.startsWith(QLatin1String("C@")))
        return {};
    // With LANGUAGE "fr:de" and LANG "de_DE.UTF-8" the list is fr, de, de_DE.UTF-8. With LC_ALL
    // "C" this step is not reached, and LANGUAGE counts for nothing.
    QStringList languages = environment("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    languages << locale;
    return languages;
}

std::unique_ptr<QTranslator> Translations::Find(const QStringList &languages, const QString &folder)
{
    for (const QString &language : languages) {
        auto translator = std::make_unique<QTranslator>();
        // "talvo_de_DE.UTF-8.qm", then "talvo_de_DE.qm", then "talvo_de.qm".
        if (translator->load(QStringLiteral("talvo_") + language.section(QLatin1Char('@'), 0, 0), folder,
                             QStringLiteral("_.")))
            return translator;
    }
    return nullptr;
}

QString Translations::Load(bool qt)
{
    Loaded &s = loaded();
    QMutexLocker lock(&s.mutex);
    if (s.done)
        return s.file;
    // Set before the search, so that finding nothing is final too. The qt of this first call also
    // holds for later ones.
    s.done = true;
    const QStringList languages = Languages([](const char *name) { return qEnvironmentVariable(name); });
    if (languages.isEmpty())
        return QString();
    std::unique_ptr<QTranslator> own = Find(languages, Folder(ProgramDir()));
    if (!own)
        return QString();
    s.file = own->filePath();
    if (qt) {
        auto base = std::make_unique<QTranslator>();
        if (base->load(QLocale(own->language()), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            s.qt = std::move(base);
    }
    s.own = std::move(own);
    return s.file;
}

void Translations::Install(QCoreApplication &app, bool qt)
{
    // Must come before the lock below: Load takes the same mutex, which is not recursive.
    Load(qt);
    Loaded &s = loaded();
    QMutexLocker lock(&s.mutex);
    // Qt asks the translator installed last first, so the program's own goes in after Qt's and
    // wins where both have a text.
    if (s.qt)
        app.installTranslator(s.qt.get());
    if (s.own)
        app.installTranslator(s.own.get());
}

QString Translations::Text(const char *context, const char *source)
{
    if (QCoreApplication::instance())
        return QCoreApplication::translate(context, source);
    Loaded &s = loaded();
    QMutexLocker lock(&s.mutex);
    const QString text = s.own ? s.own->translate(context, source) : QString();
    return text.isEmpty() ? QString::fromUtf8(source) : text;
}

// What the user's language adds to a start: finding and loading the
// program's translation and Qt's own (what Translations::Load does once per
// process in a German locale), beside the same look-up in English, which
// loads nothing. Part of bench_startup.
#include "resources/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

void Load(benchmark::State &state, const char *locale)
{
    const QString folder = Translations::Folder(QCoreApplication::applicationDirPath());
    const auto environment = [locale](const char *name) {
        return QLatin1String(name) == QLatin1String("LANG") ? QString::fromLatin1(locale) : QString();
    };
    for (auto _ : state) {
        const QStringList languages = Translations::Languages(environment);
        std::unique_ptr<QTranslator> own = languages.isEmpty() ? nullptr : Translations::Find(languages, folder);
        QTranslator qt;
        if (own && !qt.load(QLocale(own->language()), QStringLiteral("qtbase"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            state.SkipWithError("no qtbase translation");
        benchmark::DoNotOptimize(own);
    }
}

BENCHMARK_CAPTURE(Load, german, "de_DE.UTF-8")->Name("Translations/german")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Load, english, "C.UTF-8")->Name("Translations/english")->Unit(benchmark::kMicrosecond);

} // namespace

// The main of every benchmark binary: a QApplication on the offscreen
// platform (unless another is asked for), the benchmarks in random
// interleaving so that a benchmark and its baseline share the machine's
// moods, and the report with its ratio lines.
#include "bench/RatioReporter.h"
#include "ui/DialogLook.h"

#include <QApplication>
#include <QtGlobal>
#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the utility's main() does: its own scaling only.
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");

    std::vector<char *> args(argv, argv + argc);
    bool interleaving = false;
    for (int i = 1; i < argc; ++i)
        interleaving = interleaving || std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!interleaving)
        args.push_back(interleave);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);

    QApplication app(argc, argv);
    DialogLook::RegisterFonts();

    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    utsname host{};
    uname(&host);
    std::printf("Host: %s %s %s, Qt %s\n", host.sysname, host.release, host.machine, qVersion());
    std::fflush(stdout);
    // Colours only on a terminal.
    RatioReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                 : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

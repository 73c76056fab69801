// talvo-qz7: the command line for support desks and fleets of headsets.
#include "cli/CliOptions.h"
#include "cli/TalvoCli.h"
#include "resources/Translations.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv)
{
    // A reader that goes away (| head, a killed tee) ends the output, never
    // an update: writes to it fail and are dropped.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    // Texts for people in the locale's language; JSON and the trace stay as
    // they are.
    Translations::Install(app);
    CliOptions options;
    QString error;
    if (!CliOptions::Parse(app.arguments().mid(1), &options, &error)) {
        std::fputs(CliOptions::UsageError(options, error).toLocal8Bit().constData(), stderr);
        return TalvoCli::kRefused;
    }
    if (options.verbose) {
        // The trace, as the windows write it: source file, line, category.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true\nqt.*.debug=false"));
        qSetMessagePattern(QStringLiteral("%{file}:%{line} %{category}: %{message}"));
    }
    TalvoCli::Console console;
    console.outIsTerminal = isatty(STDOUT_FILENO) == 1;
    const char *term = std::getenv("TERM");
    console.cursor = console.outIsTerminal && term && *term && std::strcmp(term, "dumb") != 0;
    // Lines to a pipe or a file are as long as their record, unless the
    // user asks for a width.
    if (const char *columns = std::getenv("COLUMNS"))
        console.pipeColumns = std::max(0, std::atoi(columns));
    // The question is asked on the terminal itself, whatever standard
    // output is.
    if (isatty(STDIN_FILENO) == 1) {
        console.ttyIn = std::fopen("/dev/tty", "re");
        console.ttyOut = std::fopen("/dev/tty", "we");
        console.inIsTerminal = console.ttyIn && console.ttyOut;
    }
    TalvoCli cli(options, console);
    return cli.Run();
}

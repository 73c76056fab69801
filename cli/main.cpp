// talvo-qz7: the command line for support desks and fleets of headsets.
#include "cli/CliOptions.h"
#include "cli/TalvoCli.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CliOptions options;
    QString error;
    if (!CliOptions::Parse(app.arguments().mid(1), &options, &error)) {
        std::fprintf(stderr, "talvo-qz7: %s\n%s", qPrintable(error), qPrintable(CliOptions::Usage()));
        return TalvoCli::kRefused;
    }
    TalvoCli::Console console;
    console.outIsTerminal = isatty(STDOUT_FILENO) == 1;
    console.inIsTerminal = isatty(STDIN_FILENO) == 1;
    TalvoCli cli(options, console);
    return cli.Run();
}

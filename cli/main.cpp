// talvo-qz7: the command line for support desks and fleets of headsets.
#include "cli/CliOptions.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CliOptions options;
    QString error;
    if (!CliOptions::Parse(app.arguments().mid(1), &options, &error)) {
        std::fprintf(stderr, "talvo-qz7: %s\n%s", qPrintable(error), qPrintable(CliOptions::Usage()));
        return 2;
    }
    if (options.command == CliOptions::Command::Help) {
        std::fputs(qPrintable(CliOptions::Usage()), stdout);
        return 0;
    }
    std::fprintf(stderr, "talvo-qz7: not built yet\n");
    return 1;
}

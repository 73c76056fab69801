#pragma once

#include <QString>

// What the utility does with its command line and its display, before any
// window exists: --version and --help print and end without a display; any
// other argument is refused with exit status 2; without a display to show
// windows on, the utility says so in one line and ends with status 1
// instead of letting Qt abort.
class CommandLine
{
public:
    // Handles ARGV. True when the program goes on to its windows; otherwise
    // *exitCode is the status to end with.
    static bool Handle(int argc, char **argv, int *exitCode);

    // The --version text: the utility's version and the embedded release
    // (versions, replace rule, SHA-256 of each image, stand-ins or not).
    static QString VersionText();
    static QString HelpText();

    // One line describing the embedded release, for the trace at start.
    static QString ReleaseSummary();

    // Call around the construction of the application object: while it is
    // armed, Qt's messages are held back, and a failure to open the display
    // ends the process with one line and status 1 (no core dump); disarming
    // passes the held messages on.
    static void ArmDisplayFailure();
    static void DisarmDisplayFailure();
};

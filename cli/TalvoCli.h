#pragma once

#include "cli/CliOptions.h"
#include "headset/HeadsetUpdate.h"
#include "headset/ReleaseManifest.h"

#include <QString>
#include <cstdio>
#include <memory>
#include <vector>

// talvo-qz7's commands: each reads the attached headsets, each on a link of
// its own, and answers with text on a terminal or JSON for scripts, and an
// exit status (see CliOptions::Usage). Runs on the thread of the
// QCoreApplication; an update runs its event loop until every headset is
// done.
class TalvoCli
{
public:
    enum ExitStatus {
        kOk = 0,
        kFailed = 1,
        kRefused = 2,
        kNoHeadset = 3,
        kUpdateDue = 10,
        kStopped = 130,
    };

    // The streams the tool writes to and whether they (and its standard
    // input) are terminals.
    struct Console
    {
        std::FILE *out = stdout;
        std::FILE *err = stderr;
        std::FILE *in = stdin;
        bool outIsTerminal = false;
        bool inIsTerminal = false;
    };

    TalvoCli(const CliOptions &options, const Console &console);
    ~TalvoCli();

    int Run();

    // For the tests: every headset's update is made with this pause after
    // the MCU finish (milliseconds; negative: the program's own).
    int m_nRestartPauseMs = -1;

private:
    int List(bool check);
    int Update();
    int Version();
    // The update history's records, newest first (UpdateHistory's file).
    int History();

    // Finds and reads every attached headset.
    void ReadAll();
    void Print(const QString &text) const;
    void PrintError(const QString &text) const;
    void PrintJson(const class QJsonObject &object) const;
    // Asks on the terminal; true for "y" or "yes".
    bool Confirm(const std::vector<HeadsetUpdate *> &targets) const;
    // The progress while the update runs, and each result as it comes.
    void ShowProgress(const std::vector<HeadsetUpdate *> &targets, bool final);
    void ShowResult(const HeadsetUpdate &headset) const;

    CliOptions m_options;
    Console m_console;
    ReleaseManifest m_release;
    std::vector<std::unique_ptr<HeadsetUpdate>> m_headsets;
    int m_linesDrawn = 0;
};

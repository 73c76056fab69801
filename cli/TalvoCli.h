#pragma once

#include "cli/CliOptions.h"
#include "headset/HeadsetUpdate.h"
#include "headset/ReleaseManifest.h"
#include "headset/UpdateRecord.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QString>
#include <cstdio>
#include <map>
#include <set>
#include <memory>
#include <vector>

// talvo-qz7's commands: each reads the attached headsets, each on a link of
// its own, and answers with text on a terminal or JSON for scripts, and an
// exit status (see CliOptions::Usage). Runs on the thread of the
// QCoreApplication; an update runs its event loop until every headset is
// done.
class TalvoCli
{
    Q_DECLARE_TR_FUNCTIONS(TalvoCli)

public:
    enum ExitStatus {
        kOk = 0,
        kFailed = 1,
        kRefused = 2,
        kNoHeadset = 3,
        kDeclined = 4, // the question was not answered yes
        kUpdateDue = 10,
        kStopped = 130,    // Ctrl-C twice
        kTerminated = 143, // SIGTERM
    };

    // The streams the tool writes to and whether they (and its standard
    // input) are terminals.
    struct Console
    {
        std::FILE *out = stdout;
        std::FILE *err = stderr;
        // The terminal the question is asked on and answered from
        // (/dev/tty), never standard output: null when there is none.
        std::FILE *ttyIn = nullptr;
        std::FILE *ttyOut = nullptr;
        bool outIsTerminal = false;
        // Standard input is a terminal, and ttyIn and ttyOut are open on it.
        bool inIsTerminal = false;
        // Standard output is a terminal that takes the tool's cursor
        // movements (its TERM is set and not "dumb").
        bool cursor = false;
        // The width lines are fitted to, in columns; 0 asks the terminal
        // each time (the terminal of standard output, of standard error, or
        // the one the question is asked on).
        int columns = 0;
        // The width of lines written to a pipe or a file ($COLUMNS); 0: no
        // limit, one record a line.
        int pipeColumns = 0;
        // Its height in rows, likewise (0: not known).
        int rows = 0;
    };

    TalvoCli(const CliOptions &options, const Console &console);
    ~TalvoCli();

    int Run();

    // For the tests: every headset's update is made with this pause after
    // the MCU finish (milliseconds; negative: the program's own).
    int m_nRestartPauseMs = -1;
    // ... and this bound on the restart (negative: the program's own).
    int m_nReturnTimeoutMs = -1;

private:
    int List(bool check);
    int Update();
    int Version();
    // The update history's records, newest first (UpdateHistory's file).
    int History();

    // Finds every attached headset and reads them all at once, saying so on
    // a terminal meanwhile. TELL: a JSON progress line ("reading") for each
    // as its reading begins. With SERIALS, goes on as soon as the headsets
    // that carry them have answered (HeadsetUpdate::ReadAll): those not
    // read by then are left out (m_unread).
    void ReadAll(bool tell = false, const QStringList &serials = QStringList());
    // list and check with --serial: only the headsets named are kept (and
    // those that could not be read, when a serial number was not found).
    void KeepNamed();
    // The headsets the update history says an update left unfinished that
    // are not attached now (UnfinishedUpdates), once read. False, with a
    // warning on standard error, when the history could not be read.
    bool Unfinished(std::vector<UpdateRecord> *found) const;
    // Each headset that could not be read, on standard error: its port,
    // why and what to do (CliReport::NotReadText).
    void NameNotRead() const;
    QString NotReadLine(const HeadsetUpdate &headset) const;
    // Standard output and error: a stream that has failed (a closed pipe, a
    // terminal gone) or a terminal hung up takes nothing more.
    void Print(const QString &text) const;
    void PrintError(const QString &text) const;
    // One JSON line, with the schema's version.
    void PrintJson(class QJsonObject object) const;
    // The width lines written to the descriptor FD are fitted to
    // (Console::columns, else its terminal's, else Console::pipeColumns), and
    // the height of the terminal on standard output (Console::rows).
    int WidthOf(int fd) const;
    int Width() const { return WidthOf(fileno(m_console.out)); }
    int Height() const;
    // LINES lines can be drawn again in place on standard output.
    bool CanRedraw(int lines) const;
    // An update that installs nothing: MESSAGE on standard error, with
    // --json a summary with REASON ("no-headset", "no-such-serial",
    // "serial-not-unique", "several-headsets", "no-terminal", "declined").
    // Returns STATUS.
    int Refuse(int status, const char *reason, const QString &message) const;
    // The update's closing JSON line; REASON null when the update ran.
    void PrintSummary(int installed, int upToDate, int failed, const char *reason) const;
    // Each stopped headset not finished yet, named on standard error.
    void NameUnfinished(const std::vector<HeadsetUpdate *> &targets) const;
    // An update's end told to the system log, once the terminal is gone.
    void Journal(const HeadsetUpdate &headset) const;
    // Asks on the terminal whether to install on TARGETS, naming first
    // NOTREAD, the headsets that could not be read, with why; true for "y"
    // or "yes".
    bool Confirm(const std::vector<HeadsetUpdate *> &targets, const std::vector<HeadsetUpdate *> &notRead) const;
    // The progress while the update runs: a line per headset, drawn again
    // in place (m_inPlace) or written at each step.
    void ShowProgress(const std::vector<HeadsetUpdate *> &targets);
    // Once every headset has ended: the results (CliReport::Results).
    void ShowResults(const std::vector<HeadsetUpdate *> &targets);
    // JSON: each result as it comes.
    void ShowResult(const HeadsetUpdate &headset) const;
    void ShowPhase(const HeadsetUpdate &headset) const;
    QJsonObject ProgressJson(const HeadsetUpdate &headset) const;
    // Where HEADSET was found plugged in (HeadsetUpdate::Attached), and
    // that port as people read it: its short form, or the node when the
    // host does not tell.
    QString Port(const HeadsetUpdate &headset) const;
    QString PortText(const HeadsetUpdate &headset) const;
    // "port 00:14.0-3", with " (/dev/hidraw2)" after it when NODE; the node
    // alone when the port is not known.
    QString Where(const HeadsetUpdate &headset, bool node = false, Reader reader = Reader::Person) const;
    // Its serial number made printable, "(not read)" when not known.
    QString SerialText(const HeadsetUpdate &headset) const;

    CliOptions m_options;
    Console m_console;
    ReleaseManifest m_release;
    // In the order of their ports (CliReport::PortBefore).
    std::vector<std::unique_ptr<HeadsetUpdate>> m_headsets;
    // Headsets whose reading was not waited for: left to end it, unused.
    std::vector<std::unique_ptr<HeadsetUpdate>> m_unread;
    std::map<const HeadsetUpdate *, QString> m_ports;
    bool m_inPlace = false;
    int m_linesDrawn = 0;
    // Without cursor movements: what was last said of each headset.
    std::map<const HeadsetUpdate *, QString> m_said;
    std::set<const HeadsetUpdate *> m_finished;
    mutable bool m_outClosed = false;
    mutable bool m_errClosed = false;
    bool m_hungUp = false;
};

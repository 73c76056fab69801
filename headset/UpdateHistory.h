#pragma once

#include "headset/UpdateRecord.h"
#include "resources/Phrase.h"

#include <QDateTime>
#include <QString>
#include <atomic>
#include <vector>

// The update history: every update either front end runs, one record each,
// in an SQLite file of the user's own (Qt SQL, driver QSQLITE), by default
// $XDG_STATE_HOME/talvo/history.sqlite (~/.local/state/talvo/...). Nothing
// in it leaves the machine, and it holds no user name.
//
// The update transaction keeps one history per update:
//
//   UpdateHistory history;                       // DefaultPath()
//   if (!history.Open())
//       warn(history.Problem());                 // the update goes on
//   UpdateRecord r;  ...what was read and decided...
//   const qint64 id = history.Begin(r);          // before anything is sent
//   ...hold, download, restart, read back, judge...
//   r.outcome = "installed"; r.mcuAfter = ...; r.durationMs = ...;
//   history.Complete(id, r);
//
// The record is never a precondition of an update: every call on a history
// that did not open, or after a failure, returns 0 or -1 and does nothing
// else, and Problem() says what went wrong. The file is created 0600 (its
// folder 0700 when it has to be made); one that cannot be read as this
// utility's history (damaged, another program's database, a newer schema),
// and anything at its path that is not a plain file of the user's own (a
// symbolic link, dangling or not, a folder, another user's file; the same
// for SQLite's files beside it), is left exactly as it is: never deleted,
// truncated, written, migrated or followed.
//
// Several histories may be open at once, in one process (one for each
// headset the command line updates) and in several (the windows and the
// command line): each has its own connection, the file uses SQLite's
// write-ahead log, and a writer waits up to kBusyTimeoutMs for another. A
// history belongs to the thread that made it.
//
// A problem that says nothing of the file (another program holds it, its
// disk is full, it cannot be written) is told as such, never as a damaged
// file to move aside.
//
// A record Begin wrote and Complete never did reads back as "in-progress"
// while the very process that began it still runs (the same pid, start time
// and boot), and as "interrupted" afterwards.
//
// Failures are traced in the logging category "updatehistory".
class UpdateHistory
{
public:
    static constexpr int kSchemaVersion = 1;
    static constexpr int kBusyTimeoutMs = 5000;
    // Another program's hold is waited for in slices this long, so that a
    // stop ends the wait (SetHurry).
    static constexpr int kBusySliceMs = 50;

    // The process that writes a record, which tells a record still being
    // written ("in-progress") from one its program left ("interrupted").
    struct Writer
    {
        qint64 pid = -1;
        QString start; // when it started, in clock ticks after boot
        QString boot;  // the boot it runs in
        static Writer Self();
        bool Running() const;
    };

    enum class OpenMode {
        Create,   // to write records: makes the folder and the file when missing
        Existing, // to read them: a missing file is an empty history, nothing is made or written
    };

    // $XDG_STATE_HOME/talvo/history.sqlite; $HOME/.local/state/... when
    // XDG_STATE_HOME is unset, empty or not an absolute path.
    static QString DefaultPath();

    explicit UpdateHistory(const QString &path = DefaultPath());
    ~UpdateHistory();
    UpdateHistory(const UpdateHistory &) = delete;
    UpdateHistory &operator=(const UpdateHistory &) = delete;

    QString Path() const { return m_path; }

    // Opens the file (making it and bringing its schema up to date in Create
    // mode). 1, or 0 with Problem() set.
    int Open(OpenMode mode = OpenMode::Create);
    // The last failure, as a warning for a person: names the file and what
    // to do. Empty while nothing failed.
    QString Problem(Reader reader = Reader::Person) const { return m_problem.Text(reader); }
    const Phrase &ProblemPhrase() const { return m_problem; }

    // While *HURRY is set, another program's hold is not waited for: a
    // write it holds up fails at once (a stop, the program ending).
    void SetHurry(const std::atomic<bool> *hurry) { m_pHurry = hurry; }

    // Writes the start of an update, as WRITER (this process, or one that
    // could not write it): everything but id, outcome, the versions after
    // and the duration (an invalid startedUtc: now). The record's row, or
    // -1. A record of the same start and writer is written once: its row is
    // returned.
    qint64 Begin(const UpdateRecord &record, const Writer &writer = Writer::Self());
    // Ends the record ID with RECORD's slotWritten, outcome (one of
    // UpdateRecord's, not "in-progress" or "interrupted"), versions after
    // and durationMs; the rest stays as Begin wrote it. A record is
    // completed once: 0 for one already completed or not there.
    int Complete(qint64 id, const UpdateRecord &record);
    // The last Complete found no unfinished record of its ID.
    bool NothingToComplete() const { return m_bNothingToComplete; }
    // The records of the headset SERIAL (empty: every headset) that began at
    // or after SINCE (invalid: all), newest first. 1, or 0 with Problem().
    int Query(const QString &serial, const QDateTime &since, std::vector<UpdateRecord> *newestFirst);

private:
    int Fail(const Phrase &problem, const QString &trace);
    Phrase NotOpen() const;
    // Why SQLite failed, as far as a person can act on it. A hold, a full
    // disk or a file that cannot be written say nothing of the file itself.
    enum class Cause { Held, Full, NotWritable, Other };
    Cause CauseOf(const class QSqlError &error) const;
    // The disk of the history has less room left than SQLite needs.
    bool DiskFull() const;
    // Runs Q (SQL, or Q as prepared), waiting for another program's hold up
    // to kBusyTimeoutMs unless hurried.
    bool Exec(class QSqlQuery &q, const QString &sql = QString());
    // A failed write told for a person, by its cause: held by another
    // program, not writable, a full disk; CONSEQUENCE says what is lost.
    Phrase WriteProblem(const class QSqlError &error, const Phrase &consequence) const;
    static Phrase OpenConsequence(OpenMode mode);
    // A query that failed: told by its cause; only an unknown one may mean
    // a damaged file.
    int ReadFailed(const class QSqlError &error);
    // 1 when the file, and each of SQLite's files beside it that is there,
    // is a plain file of this process's user; 0 with Problem() otherwise.
    int OwnFiles();
    int Damaged(const Phrase &detail);
    // Opening failed while reading the file: damaged, unless a cause says
    // otherwise (CONSEQUENCE: what is lost then).
    int Unreadable(const class QSqlError &error, const Phrase &consequence);
    int Migrate(int from);

    QString m_path;
    QString m_connection; // empty until Open made it
    Phrase m_problem;
    bool m_open = false;
    const std::atomic<bool> *m_pHurry = nullptr;
    bool m_bNothingToComplete = false;
};

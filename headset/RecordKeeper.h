#pragma once

#include "headset/PendingRecords.h"
#include "headset/UpdateRecord.h"
#include "resources/Phrase.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

// Writes the records of updates to the update history at one path, on a
// thread of its own, so that a history another program holds (SQLite waits
// for it) never holds up the thread that asks: the user-interface thread
// stays free while a record waits its turn. Requests run in the order they
// were made, each on a history opened for it on that thread (a history
// belongs to the thread that made it); each one's answer is queued to
// CONTEXT's thread.
//
// A record the history does not take (held by another program, a full disk,
// a file that cannot be written) is never lost for that: it is kept
// (PendingRecords) and written as soon as the history takes it, tried again
// every kRetryMs while this object lives and once more as it goes, and
// failing that by the next program of either front end to start
// (WriteLeftBehind). Hurry ends every wait for another program's hold: what
// cannot be written at once is kept instead.
class RecordKeeper
{
public:
    static constexpr int kRetryMs = 10000;

    RecordKeeper(QObject *context, const QString &historyPath);
    // Writes what is still queued, without waiting for another program:
    // what the history does not take at once stays kept.
    ~RecordKeeper();
    RecordKeeper(const RecordKeeper &) = delete;
    RecordKeeper &operator=(const RecordKeeper &) = delete;

    // PROBLEM is empty when the history took the record; else why it did
    // not (UpdateHistory::Problem), saying that it is kept: for a person, and
    // in English for the trace.
    using Done = std::function<void(const Phrase &problem)>;

    // Begins RECORD, written before anything is sent to the headset; DONE
    // on CONTEXT's thread. Returns the ticket that completes it.
    int Begin(const UpdateRecord &record, Done done);
    // Completes the record of TICKET with RECORD's outcome, versions after
    // and duration; DONE on CONTEXT's thread.
    void Complete(int ticket, const UpdateRecord &record, Done done);
    // From any thread: from now on another program's hold on the history
    // is not waited for (a stop: the program is about to end).
    void Hurry() { m_bHurry.store(true); }
    // Writes the records that programs no longer running left kept for this
    // history; once per process, whichever keeper asks first.
    void WriteLeftBehind();
    // Waits until every request made so far has been written (or failed).
    void WaitUntilIdle();

private:
    void Post(std::function<void()> task);
    void Run();
    // On the thread: writes ENTRY; kept for later when the history does not
    // take it. The problem, empty when it was written.
    Phrase Write(PendingRecords::Entry &entry);
    // On the thread: the records kept that the history may take now.
    void TryAgain();

    QPointer<QObject> m_context;
    QString m_path;
    std::atomic<bool> m_bHurry{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_bBusy = false;
    bool m_bQuit = false;
    int m_nTickets = 0;
    // The thread's own: each record by its ticket, until the history has
    // taken it whole; and whether one is waiting to be tried again.
    std::map<int, PendingRecords::Entry> m_entries;
    bool m_bUnwritten = false;
    std::thread m_thread;
};

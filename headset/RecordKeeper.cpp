/*
 * Runs history writes one after another on a single worker thread, started by the first request.
 * Begin, Complete and WriteLeftBehind post closures to a queue; Run takes them in order and, when
 * the queue is empty, uses its idle turns to retry refused records. The mutex guards the queue and
 * the busy and quit flags, while the entries and the unwritten flag are touched by the worker
 * alone and need no lock. A record's Complete must be posted after its Begin, whose ticket it
 * uses.
 */
#include "headset/RecordKeeper.h"

#include "headset/UpdateHistory.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <chrono>

Q_LOGGING_CATEGORY(lcRecordKeeper, "recordkeeper", QtInfoMsg)

RecordKeeper::RecordKeeper(QObject *context, const QString &historyPath) : m_context(context), m_path(historyPath) {}

RecordKeeper::~RecordKeeper()
{
    // Hurry comes before the quit flag so that a task now waiting for another program gives up and
    // the join below is not held up by it.
    Hurry();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bQuit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

int RecordKeeper::Begin(const UpdateRecord &record, Done done)
{
    int ticket;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ticket = ++m_nTickets;
    }
    Post([this, ticket, record, done = std::move(done)] {
        PendingRecords::Entry &entry = m_entries[ticket];
        entry.historyPath = m_path;
        entry.record = record;
        entry.writer = UpdateHistory::Writer::Self();
        const Phrase problem = Write(entry);
        // Begun: only its end is to come.
        QMetaObject::invokeMethod(m_context.data(), [done, problem] { done(problem); }, Qt::QueuedConnection);
    });
    return ticket;
}

void RecordKeeper::Complete(int ticket, const UpdateRecord &record, Done done)
{
    Post([this, ticket, record, done = std::move(done)] {
        // The ticket finds the entry Begin left, with its row id and file. Both are carried over:
        // losing the id would begin a second row, losing the file name would leave the old file
        // behind.
        PendingRecords::Entry &entry = m_entries[ticket];
        // The record as begun, ended: its row (or its beginning still to
        // write) stays.
        const qint64 id = entry.id;
        const QString file = entry.file;
        entry.historyPath = m_path;
        entry.record = record;
        entry.id = id;
        entry.file = file;
        if (entry.writer.pid < 0)
            entry.writer = UpdateHistory::Writer::Self();
        const Phrase problem = Write(entry);
        if (problem.IsEmpty())
            m_entries.erase(ticket);
        QMetaObject::invokeMethod(m_context.data(), [done, problem] { done(problem); }, Qt::QueuedConnection);
    });
}

Phrase RecordKeeper::Write(PendingRecords::Entry &entry)
{
    UpdateHistory history(m_path);
    history.SetHurry(&m_bHurry);
    if (history.Open() && PendingRecords::Write(history, entry)) {
        PendingRecords::Forget(entry);
        entry.file.clear();
        return Phrase();
    }
    // Set before Keep is tried, so the entry, still in m_entries, is retried from memory even when
    // no file could be made.
    m_bUnwritten = true;
    if (PendingRecords::Keep(entry))
        return Phrase("RecordKeeper",
                      QT_TRANSLATE_NOOP("RecordKeeper", "%1 It is kept, and written to the history as soon as it can "
                                                        "be."),
                      {history.ProblemPhrase()});
    return Phrase("RecordKeeper", QT_TRANSLATE_NOOP("RecordKeeper", "%1 It could not be kept for later either."),
                  {history.ProblemPhrase()});
}

void RecordKeeper::TryAgain()
{
    // Cleared first and set again by each failure below, so Run goes back to waiting without a
    // time limit once nothing is left to retry.
    m_bUnwritten = false;
    if (m_entries.empty())
        return;
    UpdateHistory history(m_path);
    history.SetHurry(&m_bHurry);
    if (!history.Open()) {
        m_bUnwritten = true;
        return;
    }
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        PendingRecords::Entry &entry = it->second;
        if (entry.file.isEmpty() && entry.id >= 0 && entry.record.outcome.isEmpty()) {
            ++it; // begun, and not ended yet: nothing to write
            continue;
        }
        if (!PendingRecords::Write(history, entry)) {
            m_bUnwritten = true;
            // Write may have begun the row and failed only at its end. Keeping the entry again
            // saves the new id, so a later program completes that row.
            PendingRecords::Keep(entry); // its row, when it got one
            ++it;
            continue;
        }
        qCDebug(lcRecordKeeper).noquote() << "A record kept for later is now in" << m_path;
        PendingRecords::Forget(entry);
        entry.file.clear();
        if (entry.record.outcome.isEmpty())
            ++it; // its end is still to come
        else
            it = m_entries.erase(it);
    }
}

void RecordKeeper::WriteLeftBehind()
{
    static std::atomic<bool> s_taken{false};
    // exchange returns the old value: false for the first caller in the process, true for later
    // ones, even when two keepers ask at once.
    if (s_taken.exchange(true))
        return;
    Post([this] {
        // Nothing to open when nothing was left.
        if (PendingRecords::LeftBehind(m_path).empty())
            return;
        UpdateHistory history(m_path);
        history.SetHurry(&m_bHurry);
        if (history.Open())
            PendingRecords::WriteLeftBehind(history);
    });
}

void RecordKeeper::WaitUntilIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // An empty queue is not enough, since Run removes a task before running it; m_bBusy covers
    // that time.
    m_wake.wait(lock, [this] { return m_tasks.empty() && !m_bBusy; });
}

void RecordKeeper::Post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back(std::move(task));
        if (!m_thread.joinable())
            m_thread = std::thread(&RecordKeeper::Run, this);
    }
    m_wake.notify_all();
}

void RecordKeeper::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Records kept for later are tried again now and then, and once
        // more before the end.
        const auto ready = [this] { return m_bQuit || !m_tasks.empty(); };
        // The timed wait ends after kRetryMs with no task, and the empty queue then leads to
        // TryAgain. Quitting takes the same path, but only after the queued tasks have run, which
        // gives kept records their last attempt.
        if (m_bUnwritten)
            m_wake.wait_for(lock, std::chrono::milliseconds(kRetryMs), ready);
        else
            m_wake.wait(lock, ready);
        if (m_tasks.empty()) {
            m_bBusy = true;
            lock.unlock();
            TryAgain();
            lock.lock();
            m_bBusy = false;
            m_wake.notify_all();
            if (m_bQuit)
                return; // everything asked for is written, or kept
            continue;
        }
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        m_bBusy = true;
        // The lock is released while the task runs, so that other threads can post meanwhile
        // instead of waiting for the history.
        lock.unlock();
        task();
        lock.lock();
        m_bBusy = false;
        m_wake.notify_all();
    }
}

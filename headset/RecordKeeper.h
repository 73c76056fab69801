#pragma once

#include "headset/UpdateRecord.h"
#include "resources/Phrase.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Writes an update's record to the update history on a thread of its own,
// so that a history another program holds (SQLite waits for it) never
// holds up the thread that asks: the user-interface thread stays free while
// a record waits its turn. Requests run in the order they were made, each
// on a history opened for it on that thread (a history belongs to the
// thread that made it); each one's answer is queued to CONTEXT's thread.
// The destructor waits for the requests still queued: a record begun is
// completed before the program ends.
class RecordKeeper
{
public:
    explicit RecordKeeper(QObject *context);
    ~RecordKeeper();
    RecordKeeper(const RecordKeeper &) = delete;
    RecordKeeper &operator=(const RecordKeeper &) = delete;

    // ID is the record's row, or -1 with PROBLEM set (a warning for a
    // person, UpdateHistory::Problem) when it could not be written.
    using Begun = std::function<void(qint64 id, const Phrase &problem)>;
    // PROBLEM is empty when the record was completed.
    using Completed = std::function<void(const Phrase &problem)>;

    // Opens the history at PATH and begins RECORD; DONE on CONTEXT's thread.
    void Begin(const QString &path, const UpdateRecord &record, Begun done);
    // Completes record ID with RECORD; DONE on CONTEXT's thread.
    void Complete(const QString &path, qint64 id, const UpdateRecord &record, Completed done);
    // Waits until every request made so far has been written (or failed).
    void WaitUntilIdle();

private:
    void Post(std::function<void()> task);
    void Run();

    QPointer<QObject> m_context;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_bBusy = false;
    bool m_bQuit = false;
    std::thread m_thread;
};

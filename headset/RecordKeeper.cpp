#include "headset/RecordKeeper.h"

#include "headset/UpdateHistory.h"

#include <QMetaObject>

RecordKeeper::RecordKeeper(QObject *context) : m_context(context) {}

RecordKeeper::~RecordKeeper()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bQuit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void RecordKeeper::Begin(const QString &path, const UpdateRecord &record, Begun done)
{
    Post([this, path, record, done = std::move(done)] {
        UpdateHistory history(path);
        qint64 id = -1;
        if (history.Open())
            id = history.Begin(record);
        const Phrase problem = id < 0 ? history.ProblemPhrase() : Phrase();
        QMetaObject::invokeMethod(m_context.data(), [done, id, problem] { done(id, problem); }, Qt::QueuedConnection);
    });
}

void RecordKeeper::Complete(const QString &path, qint64 id, const UpdateRecord &record, Completed done)
{
    Post([this, path, id, record, done = std::move(done)] {
        UpdateHistory history(path);
        const Phrase problem = history.Open() && history.Complete(id, record) ? Phrase() : history.ProblemPhrase();
        QMetaObject::invokeMethod(m_context.data(), [done, problem] { done(problem); }, Qt::QueuedConnection);
    });
}

void RecordKeeper::WaitUntilIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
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
        m_wake.wait(lock, [this] { return m_bQuit || !m_tasks.empty(); });
        if (m_tasks.empty())
            return; // quitting, and everything asked for is written
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        m_bBusy = true;
        lock.unlock();
        task();
        lock.lock();
        m_bBusy = false;
        m_wake.notify_all();
    }
}

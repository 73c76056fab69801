#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>

// Keeps the machine from suspending or idling while firmware is written:
// a "block" lock on sleep and idle from logind (org.freedesktop.login1 on
// the system bus), held as long as the file descriptor logind hands out
// stays open. Where the system bus or logind is missing, or refuses, the
// program goes on without the lock and traces why.
class SleepInhibitor : public QObject
{
    Q_OBJECT

public:
    // How long Take waits for logind's answer.
    static constexpr int kReplyTimeoutMs = 5000;

    explicit SleepInhibitor(QObject *parent = nullptr);
    ~SleepInhibitor() override;

    // Asks logind for the lock; returns 1 when it is held, else 0.
    int Take();
    // Gives the lock back (closes the descriptor); nothing when none is held.
    void Release();
    bool IsHeld() const { return m_lock.isValid(); }

private:
    QDBusUnixFileDescriptor m_lock;
};

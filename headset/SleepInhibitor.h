#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

// Keeps the machine from shutting down, suspending or idling while firmware
// is written: a "block" lock on shutdown, sleep and idle from logind
// (org.freedesktop.login1 on the system bus), held as long as the file
// descriptor logind hands out stays open; on sleep and idle alone where
// logind refuses the shutdown lock. Where the system bus or logind is
// missing, or refuses, the program goes on without the lock and traces why.
class SleepInhibitor : public QObject
{
    Q_OBJECT

public:
    // How long Take waits for logind's answer.
    static constexpr int kReplyTimeoutMs = 5000;
    // What is held ("what" of logind's Inhibit), and what is asked for when
    // that is refused.
    static constexpr const char kWhat[] = "shutdown:sleep:idle";
    static constexpr const char kWhatWithoutShutdown[] = "sleep:idle";

    explicit SleepInhibitor(QObject *parent = nullptr);
    ~SleepInhibitor() override;

    // Asks logind for the lock; returns 1 when it is held, else 0.
    int Take();
    // Gives the lock back (closes the descriptor); nothing when none is held.
    void Release();
    bool IsHeld() const { return m_lock.isValid(); }
    // What the lock held holds (kWhat or kWhatWithoutShutdown); empty when
    // none is held.
    QString Held() const { return m_what; }

private:
    QDBusUnixFileDescriptor m_lock;
    QString m_what;
};

#pragma once

#include <QObject>

class QSocketNotifier;

// The signals that would end a front end mid-update, as signals on the
// event loop: Ctrl-C (SIGINT), SIGTERM (logout, systemctl, kill) and a
// hang-up (SIGHUP: the terminal it was started from closed). The handler
// only writes the signal's number to a pipe, which the loop reads. While
// one exists, none of them ends the process; the defaults come back when
// it goes. One at a time: the command line makes one for an update, the
// windows one for their whole run.
class InterruptWatcher : public QObject
{
    Q_OBJECT

public:
    explicit InterruptWatcher(QObject *parent = nullptr);
    ~InterruptWatcher() override;

    int Count() const { return m_count; }

Q_SIGNALS:
    // The COUNT-th Ctrl-C since this object was made.
    void Interrupted(int count);
    // SIGTERM: stop now.
    void Terminated();
    // The terminal went away (SIGHUP).
    void HungUp();

private:
    void Read();

    QSocketNotifier *m_notifier = nullptr;
    int m_count = 0;
};

#pragma once

#include <QObject>

class QSocketNotifier;

// Ctrl-C (SIGINT) as a signal on the event loop: the handler only writes a
// byte to a pipe, which the loop reads. While one exists, SIGINT no longer
// ends the process; the default comes back when it goes.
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

private:
    void Read();

    QSocketNotifier *m_notifier = nullptr;
    int m_count = 0;
};

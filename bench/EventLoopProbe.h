#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <vector>

// Watches the event loop of the thread it lives on: a precise 1 ms timer
// whose late firings are the loop's stalls. Every gap longer than the
// reporting threshold is kept with the moment it ended, so that stalls can
// be told apart by what the program was doing at the time.
class EventLoopProbe : public QObject
{
public:
    struct Stall
    {
        qint64 endNs = 0;    // NowNs() when it ended
        double lengthMs = 0; // the gap between two firings, less the interval
    };

    explicit EventLoopProbe(double reportAboveMs = 5.0, QObject *parent = nullptr);

    void Start();
    void Stop();

    double LongestStallMs() const { return m_longestMs; }
    // The longest stall above the threshold that ended within [fromNs,
    // toNs]; 0 when there was none.
    double LongestStallMs(qint64 fromNs, qint64 toNs) const;
    const std::vector<Stall> &Stalls() const { return m_stalls; }
    long Firings() const { return m_firings; }

    // The steady clock the probe uses, in ns.
    static qint64 NowNs();

private:
    void OnTimeout();

    QTimer m_timer;
    double m_reportAboveMs;
    qint64 m_lastNs = 0;
    double m_longestMs = 0;
    long m_firings = 0;
    std::vector<Stall> m_stalls;
};

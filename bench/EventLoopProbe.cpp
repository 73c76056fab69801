/*
 * Measures how long the event loop is held up: between Start and Stop a 1 ms timer fires, and
 * OnTimeout takes the delay beyond that interval as a stall.
 */
#include "bench/EventLoopProbe.h"

#include <algorithm>
#include <time.h>

namespace {
constexpr int kIntervalMs = 1;
}

EventLoopProbe::EventLoopProbe(double reportAboveMs, QObject *parent) : QObject(parent), m_reportAboveMs(reportAboveMs)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &EventLoopProbe::OnTimeout);
}

qint64 EventLoopProbe::NowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void EventLoopProbe::Start()
{
    m_longestMs = 0;
    m_firings = 0;
    m_stalls.clear();
    m_lastNs = NowNs();
    m_timer.start();
}

void EventLoopProbe::Stop()
{
    // The closing OnTimeout call also adds one to m_firings.
    m_timer.stop();
    OnTimeout(); // a stall still running counts up to now
}

void EventLoopProbe::OnTimeout()
{
    const qint64 now = NowNs();
    // Firings 21 ms apart give a gap of 20; an early firing gives a negative one, which never
    // raises m_longestMs.
    const double gapMs = (now - m_lastNs) / 1e6 - kIntervalMs;
    m_lastNs = now;
    ++m_firings;
    m_longestMs = std::max(m_longestMs, gapMs);
    if (gapMs > m_reportAboveMs)
        m_stalls.push_back({now, gapMs});
}

double EventLoopProbe::LongestStallMs(qint64 fromNs, qint64 toNs) const
{
    double longest = 0;
    for (const Stall &s : m_stalls) {
        // A stall belongs to the range it ends in, with its full length; gaps not above
        // m_reportAboveMs were not stored.
        if (s.endNs >= fromNs && s.endNs <= toNs)
            longest = std::max(longest, s.lengthMs);
    }
    return longest;
}

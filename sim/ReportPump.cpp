/*
 * Moves reports between a PTY master and the device's handler on one thread. Run gathers bytes in
 * m_stream and cuts them into reports; Serve waits for the moment of arrival, calls the handler,
 * waits for the moment of sending, writes the answer and queues its effect for TakeEffects. Other
 * threads reach it through the atomics, the effects lock and the eventfd, which cuts waits short
 * on destruction.
 */
#include "sim/ReportPump.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

ReportPump::ReportPump(int master, Timing timing, Handler handler, Notifier notifier)
    : m_master(master)
    , m_handler(std::move(handler))
    , m_notifier(std::move(notifier))
    , m_speed(static_cast<int>(timing.speed))
    , m_replyUs(timing.replyUs)
{
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) {
        std::perror("qz7-sim: eventfd");
        return;
    }
    // Started last, since Run uses the members set above. Without an eventfd no thread starts and
    // Running() stays false.
    m_thread = std::thread([this] { Run(); });
}

ReportPump::~ReportPump()
{
    // Set before the wake-up, so the woken thread sees it. The eventfd is never read, so it stays
    // readable and ends later waits at once too.
    m_stop = true;
    if (m_wake >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_wake >= 0)
        ::close(m_wake);
}

void ReportPump::SetTiming(Timing timing)
{
    m_speed = static_cast<int>(timing.speed);
    m_replyUs = timing.replyUs;
}

std::vector<int> ReportPump::TakeEffects()
{
    std::lock_guard<std::mutex> lock(m_effectsLock);
    std::vector<int> effects;
    effects.swap(m_effects);
    return effects;
}

std::int64_t ReportPump::Now()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool ReportPump::SleepUntil(std::int64_t t)
{
    for (;;) {
        if (m_stop)
            return false;
        // Worked out anew on each turn, so a wait broken by a signal goes on for the remainder
        // only.
        const std::int64_t left = t - Now();
        if (left <= 0)
            return true;
        const timespec timeout{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
        pollfd p{m_wake, POLLIN, 0};
        ::ppoll(&p, 1, &timeout, nullptr);
    }
}

void ReportPump::Run()
{
    std::uint8_t buffer[4096];
    while (!m_stop) {
        pollfd p[2] = {{m_wake, POLLIN, 0}, {m_master, POLLIN, 0}};
        // A client is never left without an answer for a report it wrote
        // short: what waits longer than this is taken as whole.
        const int r = ::poll(p, 2, m_stream.empty() ? -1 : kPartialReportMs);
        if (m_stop)
            break;
        if (r < 0) {
            if (errno == EINTR)
                continue;
            std::perror("qz7-sim: poll");
            break;
        }
        // A timeout needs a non-empty stream, and the loop below leaves less than one report in
        // it, so the copy fits.
        if (r == 0) {
            std::vector<std::uint8_t> report(kReportSize, 0);
            std::copy(m_stream.begin(), m_stream.end(), report.begin());
            m_stream.clear();
            Serve(report.data(), Now());
            continue;
        }
        if (!(p[1].revents & POLLIN))
            continue;
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        // One time serves all reports of this read; at full speed Serve spreads them over
        // successive frames. Of 150 bytes, two reports are served and 22 bytes stay.
        const std::int64_t seen = Now();
        m_stream.insert(m_stream.end(), buffer, buffer + n);
        std::size_t at = 0;
        while (m_stream.size() - at >= kReportSize && !m_stop) {
            Serve(m_stream.data() + at, seen);
            at += kReportSize;
        }
        m_stream.erase(m_stream.begin(), m_stream.begin() + static_cast<std::ptrdiff_t>(std::min(at, m_stream.size())));
    }
}

void ReportPump::Serve(const std::uint8_t *report, std::int64_t seen)
{
    if (m_leaving)
        return; // gone from the bus: nobody reads
    const bool fullSpeed = m_speed == static_cast<int>(Speed::FullSpeed);
    const std::int64_t replyNs = static_cast<std::int64_t>(m_replyUs) * 1000;

    std::int64_t arrival = seen;
    if (fullSpeed) {
        // Read at 3.4 ms, a report arrives at 4 ms, or at 5 ms if the previous one took frame 4.
        arrival = std::max(NextFrame(seen), m_lastArrival + kFrameNs);
        m_lastArrival = arrival;
        if (!SleepUntil(arrival))
            return;
    }
    // Copied: the stream may not outlive the handler's caller.
    std::uint8_t copy[kReportSize];
    std::copy(report, report + kReportSize, copy);
    Answer answer = m_handler(copy, kReportSize);
    m_leaving = answer.last;

    if (!answer.report.empty()) {
        std::int64_t send = arrival + replyNs;
        if (fullSpeed) {
            // Arrival at 4 ms with no reply time gives 5 ms; with 1500 us, 5.5 ms is rounded up to
            // 6 ms.
            send = std::max({FrameAtOrAfter(send), arrival + kFrameNs, m_lastSend + kFrameNs});
            m_lastSend = send;
        }
        if ((fullSpeed || replyNs > 0) && !SleepUntil(send))
            return;
    }
    {
        std::lock_guard<std::mutex> lock(m_effectsLock);
        if (!answer.report.empty()) {
            // Never blocks: a full PTY drops the report.
            const ssize_t n = ::write(m_master, answer.report.data(), answer.report.size());
            (void)n;
        }
        if (answer.effect != 0)
            m_effects.push_back(answer.effect);
    }
    // Called with the lock released, so the notifier may itself call TakeEffects.
    if (answer.effect != 0 && m_notifier)
        m_notifier();
}

#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Serves one headset's PTY master on a thread of its own: cuts the output
// reports a client writes into 64-byte pieces, hands each to the device at
// the moment the bus would deliver it and writes the device's answer back
// when the bus would carry it. Each headset has its own pump, so N headsets
// cost the simulator per headset what one does, as N real headsets each
// answer on their own processor.
//
// Timing::Fast answers as soon as the report is read (after replyUs, if
// set). Timing::FullSpeed follows a USB full-speed interrupt endpoint with a
// 1 ms interval on a frame clock shared by every headset: a report written
// during one frame reaches the device at the start of the next one (one
// report per frame), the device takes replyUs to answer, and the answer
// goes out no sooner than the frame after the one that brought the report
// (one answer per frame). Back-to-back exchanges thus take two frames each.
//
// A piece left incomplete for kPartialReportMs (a client that wrote a
// shorter report) is taken as one report, padded with zeros. An answer is
// written into the master without blocking; when the master is full it is
// dropped, as hidraw drops reports nobody reads.
class ReportPump
{
public:
    static constexpr std::size_t kReportSize = 64;
    static constexpr int kPartialReportMs = 50;
    static constexpr std::int64_t kFrameNs = 1000000;

    enum class Speed { Fast, FullSpeed };
    struct Timing {
        Speed speed = Speed::Fast;
        unsigned replyUs = 0; // the device's own time from a report to its answer
    };

    // What the device makes of one report.
    struct Answer {
        std::vector<std::uint8_t> report; // input report, report ID first; empty: none
        int effect = 0;                   // non-zero: queued for TakeEffects once the report is out
        bool last = false;                // the device leaves the bus: nothing more is read
    };
    // Runs on the pump's thread, at the moment the report reaches the device.
    using Handler = std::function<Answer(const std::uint8_t *report, std::size_t size)>;
    // Runs on the pump's thread after an effect was queued.
    using Notifier = std::function<void()>;

    ReportPump(int master, Timing timing, Handler handler, Notifier notifier);
    // Stops the thread: an answer not yet written is dropped.
    ~ReportPump();
    ReportPump(const ReportPump &) = delete;
    ReportPump &operator=(const ReportPump &) = delete;

    bool Running() const { return m_thread.joinable(); }
    // Applies to the next report read.
    void SetTiming(Timing timing);
    // The effects of answers written so far, oldest first. The answer is in
    // the master before its effect can be taken: whoever has read an answer
    // and then asks finds its effect here.
    std::vector<int> TakeEffects();

    // The frame clock: the start of the first frame after T (CLOCK_MONOTONIC
    // nanoseconds), and the start of the first frame at or after T.
    static std::int64_t NextFrame(std::int64_t t) { return (t / kFrameNs + 1) * kFrameNs; }
    static std::int64_t FrameAtOrAfter(std::int64_t t) { return (t + kFrameNs - 1) / kFrameNs * kFrameNs; }
    static std::int64_t Now();

private:
    void Run();
    void Serve(const std::uint8_t *report, std::int64_t seen);
    // False when the pump was stopped meanwhile.
    bool SleepUntil(std::int64_t t);

    const int m_master;
    int m_wake = -1; // eventfd: stop
    Handler m_handler;
    Notifier m_notifier;
    std::atomic<int> m_speed;
    std::atomic<unsigned> m_replyUs;
    std::atomic<bool> m_stop{false};
    bool m_leaving = false;
    std::int64_t m_lastArrival = 0; // full speed: the frame of the last report in, and
    std::int64_t m_lastSend = 0;    // of the last answer out
    std::vector<std::uint8_t> m_stream;
    std::mutex m_effectsLock; // held across an answer's write and its effect's queueing
    std::vector<int> m_effects;
    std::thread m_thread;
};

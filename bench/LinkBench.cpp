// The report exchanges, against the simulated headset (run inside qz7-sim):
// the program's path through CCommands and CUSB side by side with a bare
// hidapi write-and-read loop that sends the same bytes to the same device.
//
//   Exchange/ours, Exchange/raw   a DSP transfer of 1,000 DATA_PACKETs
//                                 (1,002 exchanges with its start and end)
//   Update/ours, Update/raw       the whole embedded release: 8,838 DSP and
//                                 2,839 MCU DATA_PACKETs, 11,682 exchanges
//                                 with the start, end and finish commands,
//                                 run by the worker under the progress
//                                 dialog, timed to the reply to the MCU
//                                 finish: the pause after it and the wait
//                                 for the restart are not counted
//
//   Update/quiet                  the same download, its reports taken by
//                                 nothing but the end of a local loop: the
//                                 part of the difference the dialog costs
//
//   ExchangePair/alternating,     Exchange/ours and /raw, Update/ours and
//   UpdatePair/alternating        /raw, one after the other in each
//                                 repetition, the order turning: the ratios
//                                 of each pair (wall time, and CPU), their
//                                 medians against the goals
//
//   FullSpeed/pair                Update/ours and Update/raw one after the
//                                 other, the order turning each repetition,
//                                 with the headset at the pace of USB full
//                                 speed (two 1 ms frames an exchange): what a
//                                 user waits, the whole update beside the
//                                 bare loop. Some 50 s a repetition.
//
// Counters: us_per_exchange (wall clock), cpu_us_per_exchange (the whole
// process, every thread), switches_per_exchange (its context switches), and
// for Update/ours result_to_close_ms, from the download's result reaching
// the user-interface thread to the progress dialog's closing. bench_ui measures the
// user-interface thread's stalls; a timer probe here would cost the update.
// FullSpeed/pair counts, for each side, its wall time, its milliseconds per
// exchange, the download requests the headset received (the simulator's own
// count), its mean turnaround from a reply to the next request, its
// turnarounds over half a frame (slow_turns), the frames it lost beyond two
// an exchange, between a reply and the next request (lost_turning) and
// between a request and its reply (lost_away), and its replies read more
// than half a frame into their frame (late_wakes); for the update also the
// time from the dialog's opening to its first request. The summary sets the
// two side by side with the goal.
#include "bench/EventLoopProbe.h"
#include "bench/RatioReporter.h"
#include "bench/RequestRecorder.h"
#include "headset/CCommands.h"
#include "headset/DownloadResult.h"
#include "headset/FirmwareDownload.h"
#include "headset/HeadsetUpdate.h"
#include "tests/support/SimControl.h"
#include "ui/CProgressDlg.h"
#include "usb/CUSB.h"
#include "usb/HidBackend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QThread>
#include <benchmark/benchmark.h>
#include <hidapi/hidapi.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Report = RequestRecorder::Report;

constexpr int kExchangePackets = 1000;
constexpr int kReplyTimeoutMs = 5000;

// The process's CPU time (every thread) and its context switches.
struct Usage
{
    double cpuSeconds = 0;
    double switches = 0;

    static Usage Now()
    {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return {u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
                static_cast<double>(u.ru_nvcsw + u.ru_nivcsw)};
    }
    Usage &operator+=(const Usage &o)
    {
        cpuSeconds += o.cpuSeconds;
        switches += o.switches;
        return *this;
    }
    Usage operator-(const Usage &o) const { return {cpuSeconds - o.cpuSeconds, switches - o.switches}; }
};

double Seconds(qint64 fromNs, qint64 toNs)
{
    return (toNs - fromNs) / 1e9;
}

// When the last reply of an update was read: the update's exchanges end
// there, before the wait for the headset's restart, which the raw loop
// does not make.
std::atomic<qint64> g_lastReplyNs{0};
// When the reply to the MCU's FINISH_DOWNLOAD was read: the last exchange of
// the download; the update then waits for the restart and reads the headset
// back.
std::atomic<qint64> g_finishReplyNs{0};
// The pace of a run's exchanges as the client sees it, from its start to
// the reply to FINISH_DOWNLOAD. At full-speed timing the simulated headset
// answers on a 1 ms frame clock of CLOCK_MONOTONIC, the clock taken here:
// a request written in frame k is answered at the start of frame k + 2, so
// every frame an exchange takes beyond that was lost either between the
// client's reply and its next request (its turnaround crossed into the next
// frame: the client's own time) or on the way out and back (the write, the
// simulator's thread, the client's wake-up on the reply: the machine's
// scheduling). One thread writes at a time (the worker, or the bare loop);
// the benchmark reads it after.
class Pace
{
public:
    static constexpr qint64 kFrameNs = 1000000;
    static constexpr qint64 kSlowTurnNs = 500000; // half a frame from a reply to the next request
    static constexpr qint64 kLateWakeNs = 500000; // a reply read half a frame into its frame

    void Start()
    {
        m_firstWriteNs = 0;
        m_lastWriteNs = 0;
        m_lastReplyNs = 0;
        m_turnNs = 0;
        m_turns = 0;
        m_slowTurns = 0;
        m_lostTurning = 0;
        m_lostAway = 0;
        m_lateWakes = 0;
        m_open = true;
    }
    void Stop() { m_open = false; }
    void Writing(qint64 now)
    {
        if (!m_open.load(std::memory_order_relaxed))
            return;
        if (m_firstWriteNs.load(std::memory_order_relaxed) == 0)
            m_firstWriteNs = now;
        m_lastWriteNs = now;
        const qint64 reply = m_lastReplyNs.load(std::memory_order_relaxed);
        if (reply == 0)
            return;
        m_turnNs += now - reply;
        ++m_turns;
        if (now - reply > kSlowTurnNs)
            ++m_slowTurns;
        m_lostTurning += now / kFrameNs - reply / kFrameNs;
    }
    void Replied(qint64 now)
    {
        if (!m_open.load(std::memory_order_relaxed))
            return;
        m_lastReplyNs = now;
        const qint64 written = m_lastWriteNs.load(std::memory_order_relaxed);
        if (written == 0)
            return;
        m_lostAway += std::max<qint64>(0, now / kFrameNs - written / kFrameNs - 2);
        if (now % kFrameNs > kLateWakeNs)
            ++m_lateWakes;
    }

    qint64 FirstWriteNs() const { return m_firstWriteNs; }
    double TurnaroundUs() const { return m_turns ? m_turnNs / 1e3 / m_turns : 0; }
    double SlowTurns() const { return static_cast<double>(m_slowTurns); }
    double LostTurning() const { return static_cast<double>(m_lostTurning); }
    double LostAway() const { return static_cast<double>(m_lostAway); }
    double LateWakes() const { return static_cast<double>(m_lateWakes); }

private:
    std::atomic<bool> m_open{false};
    std::atomic<qint64> m_firstWriteNs{0}, m_lastWriteNs{0}, m_lastReplyNs{0}, m_turnNs{0};
    std::atomic<long> m_turns{0}, m_slowTurns{0}, m_lostTurning{0}, m_lostAway{0}, m_lateWakes{0};
};
Pace g_pace;

// The platform's device, noting when each reply has been read.
class TimedDevice : public HidDevice
{
public:
    explicit TimedDevice(std::unique_ptr<HidDevice> real) : m_real(std::move(real)) {}
    bool GetCaps(HidCaps &caps) override { return m_real->GetCaps(caps); }
    int Write(const std::uint8_t *data, std::size_t length) override
    {
        g_pace.Writing(EventLoopProbe::NowNs());
        return m_real->Write(data, length);
    }
    int Read(std::uint8_t *data, std::size_t length, int timeoutMs) override
    {
        const int n = m_real->Read(data, length, timeoutMs);
        if (n > 0) {
            g_lastReplyNs = EventLoopProbe::NowNs();
            g_pace.Replied(g_lastReplyNs);
            // 02 55 L 00 status code: the MCU names the command it answers.
            if (n > 5 && data[0] == CCommands::kMcuChannel && data[5] == CCommands::FINISH_DOWNLOAD) {
                g_finishReplyNs = g_lastReplyNs.load();
                g_pace.Stop();
            }
        }
        return n;
    }
    int LastError() const override { return m_real->LastError(); }

private:
    std::unique_ptr<HidDevice> m_real;
};

// The platform's backend, counting the opens: a reopen is the last step of
// the headset's return after its reboot.
class CountingBackend : public HidBackend
{
public:
    explicit CountingBackend(std::shared_ptr<std::atomic<int>> opens)
        : m_real(HidBackend::CreatePlatformBackend()), m_opens(std::move(opens))
    {
    }
    bool Enumerate(std::vector<HidDeviceInfo> &devices) override { return m_real->Enumerate(devices); }
    std::unique_ptr<HidDevice> Open(const std::string &path) override
    {
        auto device = m_real->Open(path);
        if (!device)
            return nullptr;
        ++*m_opens;
        return std::make_unique<TimedDevice>(std::move(device));
    }

private:
    std::unique_ptr<HidBackend> m_real;
    std::shared_ptr<std::atomic<int>> m_opens;
};

// Everything the benchmarks share: the simulator's control, the program's
// link to the headset, a raw hidapi handle on the same node, and the
// requests both send.
class Session
{
public:
    static Session *Get(benchmark::State &state)
    {
        static Session *session = [] {
            auto *s = new Session;
            if (!s->Start())
                s->failed = true;
            return s;
        }();
        if (session->failed) {
            state.SkipWithError(session->error.c_str());
            return nullptr;
        }
        return session;
    }

    bool Start()
    {
        if (!SimControl::Available())
            return Fail("run inside qz7-sim");
        if (!sim.Ok("reset") || !sim.Ok("set reboot-ms 0") || !sim.Ok("set mcu 01.01.05") ||
            !sim.Ok("set dsp2 01.01.00.04"))
            return Fail("the simulator refused its settings");
        update = std::make_unique<HeadsetUpdate>();
        commands = &update->Commands();
        if (!commands->ParseInstructionsFile(manifest))
            return Fail("no release manifest");
        auto link = std::make_unique<CUSB>(std::make_unique<CountingBackend>(opens));
        if (!link->Connect(CCommands::kVendorId, CCommands::kProductId, 1))
            return Fail("the program finds no headset");
        update->UseLink(std::move(link));
        commands->m_nRestartPauseMs = 0;

        for (int i = 0; i < kExchangePackets * 61; ++i)
            dspImage.push_back(static_cast<std::uint8_t>(i * 7 + (i >> 8)));
        exchangeRequests = RequestRecorder::DspTransfer(manifest, dspImage);
        updateRequests = RequestRecorder::WholeUpdate(manifest);
        if (exchangeRequests.size() != kExchangePackets + 2u || updateRequests.empty())
            return Fail("recording the requests failed");
        // A download of nothing sends nothing but switches the link's
        // notifications off, as any download does before its transfers.
        {
            FirmwareDownload download(*commands);
            download.StartDownloadThread(UpdatePlan{}, manifest.m_NewDspVersionBytes);
            download.WaitForDownloadThread();
        }
        Drain();

        hid_init();
        return OpenRaw();
    }

    bool OpenRaw()
    {
        CloseRaw();
        raw = hid_open_path(commands->m_pUSB->DevicePath().toLocal8Bit().constData());
        return raw ? true : Fail("hidapi cannot open the headset");
    }
    void CloseRaw()
    {
        if (raw)
            hid_close(raw);
        raw = nullptr;
    }

    // Whatever was posted meanwhile, handled now. All posted events: Qt
    // keeps the spent entries of one receiver's events in the thread's list
    // until every event has been sent, and the list would grow.
    void Drain() { QCoreApplication::sendPostedEvents(); }

    // After an MCU finish: the headset leaves, restarts and comes back, and
    // the program's link opens it again. Events are handled meanwhile, as
    // the user-interface thread would.
    bool WaitForReturn(int opensBefore)
    {
        QDeadlineTimer deadline(15000);
        while (!(opens->load() > opensBefore && commands->m_pUSB->m_bConnected.load())) {
            if (deadline.hasExpired())
                return Fail("the headset did not come back after its restart");
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        Drain();
        return true;
    }

    // The bare loop: write a report, read the reply.
    bool RawExchanges(const std::vector<Report> &requests)
    {
        std::uint8_t reply[65];
        for (const Report &r : requests) {
            g_pace.Writing(EventLoopProbe::NowNs());
            if (hid_write(raw, r.data(), r.size()) < 0)
                return Fail("raw write failed");
            const int n = hid_read_timeout(raw, reply, sizeof reply, kReplyTimeoutMs);
            g_pace.Replied(EventLoopProbe::NowNs());
            if (n <= 0 || (r[0] == CCommands::kDspChannel ? reply[1] != 0xAA : reply[1] != 0x55))
                return Fail("raw read failed or refused: " + std::to_string(n));
        }
        return true;
    }

    // One run of the whole update, ours or the bare loop's.
    struct UpdateRun
    {
        double seconds = 0;  // from its start to the reply to FINISH_DOWNLOAD
        Usage usage;         // from its start to the update's end
        double toFirstRequestMs = 0;
        double resultToCloseMs = 0;
        double turnaroundUs = 0; // mean, from a reply read to the next request's write
        double slowTurns = 0;    // turnarounds longer than half a frame
        double lostTurning = 0;  // frames lost between a reply and the next request
        double lostAway = 0;     // frames lost between a request and its reply
        double lateWakes = 0;    // replies read more than half a frame into their frame
        void TakePace()
        {
            g_pace.Stop();
            turnaroundUs = g_pace.TurnaroundUs();
            slowTurns = g_pace.SlowTurns();
            lostTurning = g_pace.LostTurning();
            lostAway = g_pace.LostAway();
            lateWakes = g_pace.LateWakes();
        }
    };

    // The whole update as the windows run it: the headset read, both
    // processors due (the release went in last time: the simulated headset
    // is set back), the update run by HeadsetUpdate under the progress
    // dialog; then the wait for the headset's return.
    bool UpdateOnce(UpdateRun &run)
    {
        const int opensBefore = opens->load();
        if (!sim.Ok("set mcu 01.01.05") || !sim.Ok("set dsp2 01.01.00.04") || !update->Read(manifest) ||
            !update->Plan().updateDsp || !update->Plan().updateMcu)
            return Fail("the headset is not read as due for both processors");
        qint64 finishedNs = 0, closedNs = 0;
        int result = 0;
        g_finishReplyNs = 0;
        const Usage c0 = Usage::Now();
        const qint64 t0 = EventLoopProbe::NowNs();
        g_pace.Start();
        {
            CProgressDlg progress(update.get());
            QObject::connect(update.get(), &HeadsetUpdate::Finished, &progress,
                             [&] { finishedNs = EventLoopProbe::NowNs(); });
            QObject::connect(&progress, &QDialog::finished, [&] { closedNs = EventLoopProbe::NowNs(); });
            result = progress.DoModal();
            update->Conclude();
        }
        // The exchanges end with the reply to FINISH_DOWNLOAD; the worker
        // then waits for the headset's restart and the update reads it back,
        // which the raw loop does not do.
        const qint64 t1 = g_finishReplyNs.load();
        run.usage = Usage::Now() - c0;
        run.seconds = Seconds(t0, t1);
        run.toFirstRequestMs = (g_pace.FirstWriteNs() - t0) / 1e6;
        run.TakePace();
        run.resultToCloseMs = (closedNs - finishedNs) / 1e6;
        if (result != IDOK || t1 <= t0)
            return Fail("the update failed");
        return WaitForReturn(opensBefore);
    }

    // The same requests through the bare loop, on a handle of its own (one
    // opened before the headset's last restart is dead); then the wait for
    // the headset's return.
    bool RawUpdateOnce(UpdateRun &run)
    {
        if (!OpenRaw())
            return false;
        const int opensBefore = opens->load();
        const Usage c0 = Usage::Now();
        g_pace.Start();
        const qint64 t0 = EventLoopProbe::NowNs();
        const bool ok = RawExchanges(updateRequests);
        const qint64 t1 = EventLoopProbe::NowNs();
        run.usage = Usage::Now() - c0;
        run.seconds = Seconds(t0, t1);
        run.TakePace();
        if (!ok)
            return false;
        CloseRaw();
        return WaitForReturn(opensBefore);
    }

    // The download requests the headset has received (the simulator's own
    // count): starts, data packets, ends and the finish, not the readings.
    long DownloadRequests()
    {
        const QJsonObject counts = sim.State()[QStringLiteral("commands")].toObject();
        long n = 0;
        for (const char *key : {"dsp.start", "dsp.data", "dsp.end", "mcu.start", "mcu.data", "mcu.end", "mcu.finish"})
            n += counts[QLatin1String(key)].toInt();
        return n;
    }

    // Both processors, the DSP image to slot 2.
    static UpdatePlan WholePlan()
    {
        UpdatePlan plan;
        plan.updateDsp = plan.updateMcu = true;
        plan.replaceSlot = 2;
        return plan;
    }

    bool Fail(const std::string &why)
    {
        error = why;
        std::fprintf(stderr, "bench_link: %s\n", why.c_str());
        return false;
    }

    SimControl sim;
    ReleaseManifest manifest;
    std::unique_ptr<HeadsetUpdate> update;
    CCommands *commands = nullptr;
    std::shared_ptr<std::atomic<int>> opens = std::make_shared<std::atomic<int>>(0);
    hid_device *raw = nullptr;
    std::vector<std::uint8_t> dspImage;
    std::vector<Report> exchangeRequests, updateRequests;
    bool failed = false;
    std::string error;
};

void SetPerExchange(benchmark::State &state, double seconds, const Usage &usage, std::size_t exchanges)
{
    const double n = static_cast<double>(exchanges) * static_cast<double>(state.iterations());
    state.counters["us_per_exchange"] = seconds / n * 1e6;
    state.counters["cpu_us_per_exchange"] = usage.cpuSeconds / n * 1e6;
    state.counters["switches_per_exchange"] = usage.switches / n;
}

void ExchangeOurs(benchmark::State &state)
{
    Session *s = Session::Get(state);
    if (!s)
        return;
    // The transfer alone, holding the headset as a download does: the
    // download's step reports are not an exchange's cost (UpdateOurs counts
    // them).
    s->commands->m_pUSB->LockForWriting();
    const QByteArrayView image(reinterpret_cast<const char *>(s->dspImage.data()), qsizetype(s->dspImage.size()));
    double total = 0;
    Usage cpu;
    for (auto _ : state) {
        const Usage c0 = Usage::Now();
        const qint64 t0 = EventLoopProbe::NowNs();
        const int ok = s->commands->DownloadDspImage(image, 2, s->manifest.m_NewDspVersionBytes, [] {});
        const qint64 t1 = EventLoopProbe::NowNs();
        cpu += Usage::Now() - c0;
        total += Seconds(t0, t1);
        state.SetIterationTime(Seconds(t0, t1));
        s->Drain();
        if (!ok) {
            s->commands->m_pUSB->UnlockWriting();
            state.SkipWithError("the DSP transfer failed");
            return;
        }
    }
    s->commands->m_pUSB->UnlockWriting();
    SetPerExchange(state, total, cpu, s->exchangeRequests.size());
}

void ExchangeRaw(benchmark::State &state)
{
    Session *s = Session::Get(state);
    if (!s)
        return;
    // A handle opened before the headset's last restart is dead.
    if (!s->OpenRaw())
        return state.SkipWithError(s->error.c_str());
    double total = 0;
    Usage cpu;
    for (auto _ : state) {
        const Usage c0 = Usage::Now();
        const qint64 t0 = EventLoopProbe::NowNs();
        const bool ok = s->RawExchanges(s->exchangeRequests);
        const qint64 t1 = EventLoopProbe::NowNs();
        cpu += Usage::Now() - c0;
        total += Seconds(t0, t1);
        state.SetIterationTime(Seconds(t0, t1));
        if (!ok) {
            state.SkipWithError(s->error.c_str());
            return;
        }
    }
    SetPerExchange(state, total, cpu, s->exchangeRequests.size());
}

void UpdateOurs(benchmark::State &state)
{
    Session *s = Session::Get(state);
    if (!s)
        return;
    double total = 0, close = 0;
    Usage cpu;
    for (auto _ : state) {
        Session::UpdateRun run;
        const bool ok = s->UpdateOnce(run);
        cpu += run.usage;
        total += run.seconds;
        close = std::max(close, run.resultToCloseMs);
        state.SetIterationTime(run.seconds);
        if (!ok)
            return state.SkipWithError(s->error.c_str());
    }
    SetPerExchange(state, total, cpu, s->updateRequests.size());
    state.counters["result_to_close_ms"] = close;
}

void UpdateQuiet(benchmark::State &state)
{
    Session *s = Session::Get(state);
    if (!s)
        return;
    double total = 0;
    Usage cpu;
    for (auto _ : state) {
        const int opensBefore = s->opens->load();
        // The download's reports go nowhere but the end of a local loop.
        FirmwareDownload download(*s->commands);
        QEventLoop loop;
        DownloadResult result = DownloadResult::DspFailure;
        QObject::connect(&download, &FirmwareDownload::Finished, [&](DownloadResult r) {
            result = r;
            loop.quit();
        });
        const Usage c0 = Usage::Now();
        const qint64 t0 = EventLoopProbe::NowNs();
        download.StartDownloadThread(s->WholePlan(), s->manifest.m_NewDspVersionBytes);
        loop.exec();
        const qint64 t1 = g_lastReplyNs.load();
        cpu += Usage::Now() - c0;
        total += Seconds(t0, t1);
        state.SetIterationTime(Seconds(t0, t1));
        if (result != DownloadResult::Success) {
            state.SkipWithError("the update failed");
            return;
        }
        if (!s->WaitForReturn(opensBefore))
            return state.SkipWithError(s->error.c_str());
    }
    SetPerExchange(state, total, cpu, s->updateRequests.size());
}

void UpdateRaw(benchmark::State &state)
{
    Session *s = Session::Get(state);
    if (!s)
        return;
    double total = 0;
    Usage cpu;
    for (auto _ : state) {
        Session::UpdateRun run;
        const bool ok = s->RawUpdateOnce(run);
        cpu += run.usage;
        total += run.seconds;
        state.SetIterationTime(run.seconds);
        if (!ok)
            return state.SkipWithError(s->error.c_str());
    }
    SetPerExchange(state, total, cpu, s->updateRequests.size());
}

// Ours and the bare loop back to back in one iteration at the simulator's
// own timing, which goes first turning each repetition: a load that comes
// and goes meets both alike, where separate runs of Exchange/ours and
// Exchange/raw (or Update/...) a minute apart may each meet another.
constexpr double kWallGoal = 1.05;
constexpr double kCpuGoal = 1.2;

void SetPairCounters(benchmark::State &state, double oursSeconds, double rawSeconds, const Usage &oursCpu,
                     const Usage &rawCpu)
{
    state.SetIterationTime(oursSeconds);
    state.counters["ratio"] = oursSeconds / rawSeconds;
    state.counters["cpu_ratio"] = oursCpu.cpuSeconds / rawCpu.cpuSeconds;
}

void ExchangePair(benchmark::State &state)
{
    Session *s = Session::Get(state);
    if (!s)
        return;
    if (!s->OpenRaw())
        return state.SkipWithError(s->error.c_str());
    static int pairs = 0;
    const bool oursFirst = pairs++ % 2 == 1;
    const QByteArrayView image(reinterpret_cast<const char *>(s->dspImage.data()), qsizetype(s->dspImage.size()));
    for (auto _ : state) {
        double seconds[2] = {};
        Usage cpu[2];
        for (int side = 0; side < 2; ++side) {
            const bool runOurs = (side == 0) == oursFirst;
            const Usage c0 = Usage::Now();
            const qint64 t0 = EventLoopProbe::NowNs();
            bool ok = false;
            if (runOurs) {
                // Holding the headset, as a download does (see ExchangeOurs).
                s->commands->m_pUSB->LockForWriting();
                ok = s->commands->DownloadDspImage(image, 2, s->manifest.m_NewDspVersionBytes, [] {}) == 1;
                s->commands->m_pUSB->UnlockWriting();
            } else {
                ok = s->RawExchanges(s->exchangeRequests);
            }
            seconds[runOurs] = Seconds(t0, EventLoopProbe::NowNs());
            cpu[runOurs] = Usage::Now() - c0;
            s->Drain();
            if (!ok)
                return state.SkipWithError("a DSP transfer failed");
        }
        SetPairCounters(state, seconds[1], seconds[0], cpu[1], cpu[0]);
    }
}

void UpdatePair(benchmark::State &state)
{
    Session *s = Session::Get(state);
    if (!s)
        return;
    static int pairs = 0;
    const bool oursFirst = pairs++ % 2 == 1;
    for (auto _ : state) {
        Session::UpdateRun run[2];
        for (int side = 0; side < 2; ++side) {
            const bool runOurs = (side == 0) == oursFirst;
            if (!(runOurs ? s->UpdateOnce(run[1]) : s->RawUpdateOnce(run[0])))
                return state.SkipWithError(s->error.c_str());
        }
        SetPairCounters(state, run[1].seconds, run[0].seconds, run[1].usage, run[0].usage);
    }
}

void PrintPairSummary(std::ostream &out, const std::map<std::string, RatioReporter::Figures> &results)
{
    for (const char *name : {"ExchangePair/alternating", "UpdatePair/alternating"}) {
        const auto it = results.find(name);
        if (it == results.end())
            continue;
        const auto &c = it->second.counters;
        const double wall = c.count("ratio") ? c.at("ratio") : 0.0;
        const double cpu = c.count("cpu_ratio") ? c.at("cpu_ratio") : 0.0;
        char line[384];
        std::snprintf(line, sizeof line,
                      "\nRATIO %s, ours / raw back to back  real %.3f goal <= %.2f: %s; CPU per exchange %.3f goal "
                      "<= %.1f: %s (medians of %d pairs)\n",
                      name, wall, kWallGoal, wall > 0 && wall <= kWallGoal ? "met" : "NOT met", cpu, kCpuGoal,
                      cpu > 0 && cpu <= kCpuGoal ? "met" : "NOT met", it->second.repetitions);
        out << line;
    }
}

const int kPairSummary = RatioReporter::AddSummary(PrintPairSummary);

// The simulated headset at the pace of USB full speed while this lives,
// then back at the simulator's fast timing (make bench starts it so).
class FullSpeedTiming
{
public:
    explicit FullSpeedTiming(SimControl &sim) : m_sim(sim), m_ok(sim.Ok("set usb-timing full-speed")) {}
    ~FullSpeedTiming() { m_sim.Ok("set usb-timing fast"); }
    FullSpeedTiming(const FullSpeedTiming &) = delete;
    FullSpeedTiming &operator=(const FullSpeedTiming &) = delete;
    bool Ok() const { return m_ok; }

private:
    SimControl &m_sim;
    bool m_ok;
};

constexpr double kFullSpeedGoal = 1.01;

// The whole update and the bare loop at full-speed timing, back to back in
// one iteration so that whatever else the machine does meets both alike;
// which goes first turns from one repetition to the next.
void FullSpeedPair(benchmark::State &state)
{
    Session *s = Session::Get(state);
    if (!s)
        return;
    FullSpeedTiming timing(s->sim);
    if (!timing.Ok())
        return state.SkipWithError("the simulator refused full-speed timing");
    static int pairs = 0;
    const bool oursFirst = pairs++ % 2 == 1;
    const double exchanges = static_cast<double>(s->updateRequests.size());
    for (auto _ : state) {
        Session::UpdateRun ours, raw;
        long oursRequests = 0, rawRequests = 0;
        for (int side = 0; side < 2; ++side) {
            const bool runOurs = (side == 0) == oursFirst;
            const long before = s->DownloadRequests();
            const bool ok = runOurs ? s->UpdateOnce(ours) : s->RawUpdateOnce(raw);
            if (!ok)
                return state.SkipWithError(s->error.c_str());
            (runOurs ? oursRequests : rawRequests) = s->DownloadRequests() - before;
        }
        state.SetIterationTime(ours.seconds);
        state.counters["ours_ms"] = ours.seconds * 1e3;
        state.counters["raw_ms"] = raw.seconds * 1e3;
        state.counters["ratio"] = ours.seconds / raw.seconds;
        // The same without the frames each lost on the way out and back:
        // what is left is the client's own time.
        state.counters["ratio_own"] = (ours.seconds - ours.lostAway * Pace::kFrameNs / 1e9) /
                                      (raw.seconds - raw.lostAway * Pace::kFrameNs / 1e9);
        state.counters["ours_ms_per_exchange"] = ours.seconds * 1e3 / exchanges;
        state.counters["raw_ms_per_exchange"] = raw.seconds * 1e3 / exchanges;
        state.counters["to_first_request_ms"] = ours.toFirstRequestMs;
        state.counters["ours_turnaround_us"] = ours.turnaroundUs;
        state.counters["raw_turnaround_us"] = raw.turnaroundUs;
        state.counters["ours_slow_turns"] = ours.slowTurns;
        state.counters["raw_slow_turns"] = raw.slowTurns;
        state.counters["ours_lost_turning"] = ours.lostTurning;
        state.counters["raw_lost_turning"] = raw.lostTurning;
        state.counters["ours_lost_away"] = ours.lostAway;
        state.counters["raw_lost_away"] = raw.lostAway;
        state.counters["ours_late_wakes"] = ours.lateWakes;
        state.counters["raw_late_wakes"] = raw.lateWakes;
        state.counters["ours_requests"] = static_cast<double>(oursRequests);
        state.counters["raw_requests"] = static_cast<double>(rawRequests);
    }
}

void PrintFullSpeedSummary(std::ostream &out, const std::map<std::string, RatioReporter::Figures> &results)
{
    const auto it = results.find("FullSpeed/pair");
    if (it == results.end())
        return;
    const auto &c = it->second.counters;
    auto counter = [&c](const char *name) {
        const auto found = c.find(name);
        return found == c.end() ? 0.0 : found->second;
    };
    const double ratio = counter("ratio");
    char line[512];
    std::snprintf(line, sizeof line,
                  "\nRATIO Update vs raw at full speed  real %.4f (median of %d pairs; medians %.0f / %.0f ms, %.3f / "
                  "%.3f ms per exchange, %.0f / %.0f download requests) goal <= %.2f: %s\n",
                  ratio, it->second.repetitions, counter("ours_ms"), counter("raw_ms"), counter("ours_ms_per_exchange"),
                  counter("raw_ms_per_exchange"), counter("ours_requests"), counter("raw_requests"), kFullSpeedGoal,
                  ratio > 0 && ratio <= kFullSpeedGoal ? "met" : "NOT met");
    out << line;
    // Where a difference comes from: frames lost to the client's own time
    // between a reply and its next request, or on the way out and back.
    std::snprintf(line, sizeof line,
                  "      ours / raw (medians): frames lost turning %.0f / %.0f, away %.0f / %.0f; replies read late %.0f / "
                  "%.0f; mean turnaround %.2f / %.2f us, over half a frame %.0f / %.0f; first request %.1f ms after "
                  "the update's start; without the frames lost away %.4f\n",
                  counter("ours_lost_turning"), counter("raw_lost_turning"), counter("ours_lost_away"),
                  counter("raw_lost_away"), counter("ours_late_wakes"), counter("raw_late_wakes"),
                  counter("ours_turnaround_us"), counter("raw_turnaround_us"), counter("ours_slow_turns"),
                  counter("raw_slow_turns"), counter("to_first_request_ms"), counter("ratio_own"));
    out << line;
}

const int kFullSpeedSummary = RatioReporter::AddSummary(PrintFullSpeedSummary);

BENCHMARK(ExchangeOurs)->Name("Exchange/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(15);
BENCHMARK(ExchangeRaw)->Name("Exchange/raw")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(15);
BENCHMARK(UpdateOurs)->Name("Update/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK(UpdateQuiet)->Name("Update/quiet")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK(UpdateRaw)->Name("Update/raw")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK(ExchangePair)->Name("ExchangePair/alternating")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15);
BENCHMARK(UpdatePair)->Name("UpdatePair/alternating")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
BENCHMARK(FullSpeedPair)->Name("FullSpeed/pair")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

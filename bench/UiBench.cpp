// The user-interface thread during an install, against the simulated
// headset (run inside qz7-sim): the whole install from the main window as a
// user makes it (the warning answered with OK), with the pause after the MCU
// finish and the wait for the headset's restart as the program has them.
//
//   Install/ours   the install; a 1 ms timer on the user-interface thread
//                  measures its event loop's stalls while the progress
//                  dialog is open
//   Install/idle   the baseline: the same window open, nothing installed,
//                  the same timer for as long, and a bare dialog ended by a
//                  message posted from another thread
//   SilentReading/ours         a headset that answers nothing at all: from
//                              the main window's creation to its failure
//                              message on the screen
//   SilentReading/one_timeout  the baseline: one reply time-out (5000 ms)
//
// Counters (milliseconds unless named otherwise):
//   ui_longest_stall_ms            the longest stall while the dialog is open
//   ui_longest_stall_transfer_ms   ... while the images are sent (to the last
//                                  data packet's progress step)
//   ui_longest_stall_restart_ms    ... while the headset restarts, after that
//   result_to_close_ms             from the download's result reaching the
//                                  user-interface thread to the progress
//                                  dialog's closing
//   last_post_to_close_ms          Install/idle: from a call queued from
//                                  another thread to the bare dialog's closing
//   peak_rss_mb                    the process's peak resident memory
//   failure_message_s              SilentReading: seconds to the message
#include "bench/EventLoopProbe.h"
#include "headset/CCommands.h"
#include "headset/DownloadResult.h"
#include "headset/FirmwareDownload.h"
#include "headset/HeadsetUpdate.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/ProcStatus.h"
#include "tests/support/SimControl.h"
#include "tests/support/WaitFor.h"
#include "ui/CCustomBitmapButton.h"
#include "ui/CFirmwareUpdateDlg.h"
#include "ui/CProgressDlg.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTest>
#include <benchmark/benchmark.h>

#include <memory>
#include <thread>

namespace {

constexpr int kDataPackets = 8838 + 2839;
const QString kSuccess = QStringLiteral("Firmware Upgrade Successful.");

// Follows the progress dialog: when it is shown, when the last data
// packet's step reaches it, when it closes.
class ProgressWatch : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (!qobject_cast<CProgressDlg *>(watched))
            return false;
        if (e->type() == QEvent::Show && !shownNs) {
            shownNs = EventLoopProbe::NowNs();
            auto *dialog = static_cast<CProgressDlg *>(watched);
            connect(dialog, &QDialog::finished, this, [this] { closedNs = EventLoopProbe::NowNs(); });
            connect(dialog->Update(), &HeadsetUpdate::Stepped, this, [this](unsigned n) {
                const int before = steps;
                steps += static_cast<int>(n);
                if (before < kDataPackets && steps >= kDataPackets)
                    transferEndNs = EventLoopProbe::NowNs();
            });
            connect(dialog->Update(), &HeadsetUpdate::Finished, this,
                    [this] { finishedNs = EventLoopProbe::NowNs(); });
        }
        return false;
    }
    qint64 shownNs = 0, transferEndNs = 0, finishedNs = 0, closedNs = 0;
    int steps = 0;
};

bool Prepare(SimControl &sim, std::unique_ptr<CFirmwareUpdateDlg> &window, benchmark::State &state)
{
    if (!SimControl::Available()) {
        state.SkipWithError("run inside qz7-sim");
        return false;
    }
    // An update is due on both processors; slot 2 holds the older image.
    if (!sim.Ok("reset") || !sim.Ok("set mcu 01.01.05") || !sim.Ok("set dsp2 01.01.00.04")) {
        state.SkipWithError("the simulator refused its settings");
        return false;
    }
    window = std::make_unique<CFirmwareUpdateDlg>();
    window->show();
    if (!WaitFor([&] { return window->InstallButton() && window->InstallButton()->isEnabled(); }, 20000)) {
        state.SkipWithError("the window offers no install");
        return false;
    }
    return true;
}

void InstallOurs(benchmark::State &state)
{
    SimControl sim;
    double stall = 0, transfer = 0, restart = 0, close = 0;
    for (auto _ : state) {
        std::unique_ptr<CFirmwareUpdateDlg> window;
        if (!Prepare(sim, window, state))
            return;
        ModalAnswerer answerer;
        ProgressWatch watch;
        qApp->installEventFilter(&watch);
        EventLoopProbe probe(2.0);
        probe.Start();
        QTest::mouseClick(window->InstallButton(), Qt::LeftButton);
        const bool ended =
            WaitFor([&] { return answerer.Messages().size() >= 2 && !QApplication::activeModalWidget(); }, 120000);
        probe.Stop();
        qApp->removeEventFilter(&watch);
        state.SetIterationTime((watch.closedNs - watch.shownNs) / 1e9);
        if (!ended || answerer.Messages().size() != 2 || answerer.Messages()[1].title != kSuccess ||
            !watch.transferEndNs || !watch.closedNs) {
            state.SkipWithError("the install did not succeed");
            return;
        }
        stall = std::max(stall, probe.LongestStallMs(watch.shownNs, watch.closedNs));
        transfer = std::max(transfer, probe.LongestStallMs(watch.shownNs, watch.transferEndNs));
        restart = std::max(restart, probe.LongestStallMs(watch.transferEndNs, watch.closedNs));
        close = std::max(close, (watch.closedNs - watch.finishedNs) / 1e6);
    }
    state.counters["ui_longest_stall_ms"] = stall;
    state.counters["ui_longest_stall_transfer_ms"] = transfer;
    state.counters["ui_longest_stall_restart_ms"] = restart;
    state.counters["result_to_close_ms"] = close;
    state.counters["peak_rss_mb"] = ProcStatusMb("VmHWM");
}

void InstallIdle(benchmark::State &state)
{
    SimControl sim;
    double stall = 0, close = 0;
    for (auto _ : state) {
        std::unique_ptr<CFirmwareUpdateDlg> window;
        if (!Prepare(sim, window, state))
            return;
        // As long as an install takes, with the window open and idle.
        EventLoopProbe probe(0.0);
        const qint64 t0 = EventLoopProbe::NowNs();
        probe.Start();
        WaitFor([] { return false; }, 7000);
        probe.Stop();
        const qint64 t1 = EventLoopProbe::NowNs();
        state.SetIterationTime((t1 - t0) / 1e9);
        stall = std::max(stall, probe.LongestStallMs());

        // A dialog ended by a call queued from another thread, as the
        // download's result is.
        QDialog dialog;
        qint64 postedNs = 0, closedNs = 0;
        QObject::connect(&dialog, &QDialog::finished, [&] { closedNs = EventLoopProbe::NowNs(); });
        std::thread poster([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            postedNs = EventLoopProbe::NowNs();
            QMetaObject::invokeMethod(&dialog, [&] { dialog.done(1); }, Qt::QueuedConnection);
        });
        dialog.exec();
        poster.join();
        close = std::max(close, (closedNs - postedNs) / 1e6);
    }
    state.counters["ui_longest_stall_ms"] = stall;
    state.counters["last_post_to_close_ms"] = close;
}

void SilentReadingOurs(benchmark::State &state)
{
    SimControl sim;
    double seconds = 0;
    for (auto _ : state) {
        if (!SimControl::Available() || !sim.Ok("reset") || !sim.Ok("fault silent")) {
            state.SkipWithError("run inside qz7-sim");
            return;
        }
        qint64 shownNs = 0;
        ModalAnswerer answerer;
        answerer.SetScript([&](const ModalAnswerer::Message &) {
            if (!shownNs)
                shownNs = EventLoopProbe::NowNs();
            return 1;
        });
        const qint64 t0 = EventLoopProbe::NowNs();
        auto window = std::make_unique<CFirmwareUpdateDlg>();
        window->show();
        const bool told = WaitFor([&] { return shownNs != 0; }, 60000);
        WaitFor([] { return !QApplication::activeModalWidget(); }, 5000);
        if (!told || answerer.Messages().empty() ||
            answerer.Messages()[0].detail != QStringLiteral("Unable to communicate with headset.")) {
            state.SkipWithError("no failure message");
            return;
        }
        state.SetIterationTime((shownNs - t0) / 1e9);
        seconds = std::max(seconds, (shownNs - t0) / 1e9);
    }
    sim.Ok("reset");
    state.counters["failure_message_s"] = seconds;
}

void SilentReadingOneTimeout(benchmark::State &state)
{
    for (auto _ : state) {
        const qint64 t0 = EventLoopProbe::NowNs();
        WaitFor([] { return false; }, static_cast<int>(CCommands::kReplyTimeoutMs));
        const double seconds = (EventLoopProbe::NowNs() - t0) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["failure_message_s"] = seconds;
    }
}

BENCHMARK(SilentReadingOurs)->Name("SilentReading/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(SilentReadingOneTimeout)->Name("SilentReading/one_timeout")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(InstallOurs)->Name("Install/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(InstallIdle)->Name("Install/idle")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

// The progress dialog: its bar follows what the download reports, it ends
// with the download's result, and nothing else ends it while the download
// runs.
#include "headset/CCommands.h"
#include "headset/DownloadResult.h"
#include "headset/FirmwareDownload.h"
#include "tests/support/FakeHid.h"
#include "ui/CProgressDlg.h"
#include "usb/CUSB.h"

#include <QApplication>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// A headset that holds the worker's first request until the test lets it
// go, and then never answers: the download fails as a DSP failure.
class ProgressDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<FakeHidBackend>();
        auto hid = backend->State();
        hid->interfaces.push_back({{"/dev/hidraw0", 0x03EB, 0x2402, {}}});
        hid->responder = [this](const FakeHidBackend::Report &) -> std::optional<FakeHidBackend::Report> {
            std::unique_lock<std::mutex> lock(mutex);
            held = true;
            released.wait(lock, [this] { return release; });
            return std::nullopt;
        };
        commands.m_pUSB = std::make_unique<CUSB>(std::move(backend), std::make_unique<FakeDeviceMonitor>());
        ASSERT_EQ(commands.m_pUSB->Connect(0x03EB, 0x2402, 1), 1);
        plan.updateDsp = true;
    }

    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        released.notify_all();
    }
    bool Held()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return held;
    }

    // Runs the dialog; ACT runs inside its modal loop once the worker is
    // held at its first request. Returns the dialog's result and what it
    // says the download's was.
    std::pair<int, DownloadResult> Run(const std::function<void(CProgressDlg &)> &act)
    {
        CProgressDlg dialog(&commands, plan, {1, 1, 0, 6});
        QTimer::singleShot(0, &dialog, [&] {
            while (!Held())
                QTest::qWait(5);
            act(dialog);
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            ADD_FAILURE() << "the progress dialog did not end";
            Release();
        });
        watchdog.start(10000);
        const int result = dialog.DoModal();
        return {result, dialog.Result()};
    }

    CCommands commands;
    UpdatePlan plan;
    std::mutex mutex;
    std::condition_variable released;
    bool held = false, release = false;
};

TEST_F(ProgressDlgTest, BarFollowsRangeAndSteps)
{
    const auto result = Run([&](CProgressDlg &dialog) {
        QProgressBar *bar = dialog.ProgressBar();
        FirmwareDownload *download = dialog.Download();
        // The worker's own range: the embedded DSP image and the wait.
        QCoreApplication::sendPostedEvents(download);
        EXPECT_EQ(bar->maximum(), 8837 + 160);
        EXPECT_EQ(bar->value(), 0);
        // The range keeps the low 16 bits of the total.
        Q_EMIT download->RangeSet(70000);
        EXPECT_EQ(bar->maximum(), 4464);
        EXPECT_EQ(bar->value(), 0);
        Q_EMIT download->RangeSet(3);
        Q_EMIT download->Stepped(1);
        Q_EMIT download->Stepped(2);
        EXPECT_EQ(bar->value(), 3);
        // Past the end the bar starts again from the beginning, also inside
        // one message of several steps.
        Q_EMIT download->Stepped(1);
        EXPECT_EQ(bar->value(), 0);
        Q_EMIT download->Stepped(6);
        EXPECT_EQ(bar->value(), 2);
        // A result the download never gives changes nothing; Esc neither.
        Q_EMIT download->Finished(static_cast<DownloadResult>(7));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        Release();
    });
    // The held request got no answer: a DSP failure.
    EXPECT_EQ(result.first, IDCANCEL);
    EXPECT_EQ(result.second, DownloadResult::DspFailure);
}

TEST_F(ProgressDlgTest, TheFirstResultEndsTheDialog)
{
    const auto result = Run([&](CProgressDlg &dialog) {
        Release();
        Q_EMIT dialog.Download()->Finished(DownloadResult::Disconnected);
    });
    EXPECT_EQ(result.first, IDCANCEL);
    EXPECT_EQ(result.second, DownloadResult::Disconnected);
}

} // namespace

// The progress dialog: its bar follows what the worker posts, it ends with
// the worker's result plus one, and nothing else ends it while the worker
// runs.
#include "headset/CCommands.h"
#include "headset/DownloadResult.h"
#include "tests/support/FakeHid.h"
#include "ui/CProgressDlg.h"
#include "usb/CUSB.h"
#include "usb/PrivateMessage.h"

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
        hid->interfaces.push_back({{"/dev/hidraw0", 0x03EB, 0x2402}});
        hid->responder = [this](const FakeHidBackend::Report &) -> std::optional<FakeHidBackend::Report> {
            std::unique_lock<std::mutex> lock(mutex);
            held = true;
            released.wait(lock, [this] { return release; });
            return std::nullopt;
        };
        commands.m_pUSB =
            std::make_unique<CUSB>(&target, std::move(backend), std::make_unique<FakeDeviceMonitor>());
        ASSERT_EQ(commands.m_pUSB->Connect(0x03EB, 0x2402, 1), 1);
        commands.m_bUpdateDSP = 1;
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
    // held at its first request.
    int Run(const std::function<void(CProgressDlg &)> &act)
    {
        CProgressDlg dialog(&commands);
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
        return dialog.DoModal();
    }

    void Post(CProgressDlg &dialog, int message, std::uintptr_t wParam = 0)
    {
        QCoreApplication::postEvent(&dialog, new PrivateMessage(message, wParam));
        QCoreApplication::sendPostedEvents(&dialog);
    }

    QObject target; // the main window's place: the headset notifications
    CCommands commands{&target};
    std::mutex mutex;
    std::condition_variable released;
    bool held = false, release = false;
};

TEST_F(ProgressDlgTest, BarFollowsRangeAndSteps)
{
    const int result = Run([&](CProgressDlg &dialog) {
        QProgressBar *bar = dialog.ProgressBar();
        // The worker's own range: the embedded DSP image and the wait.
        QCoreApplication::sendPostedEvents(&dialog);
        EXPECT_EQ(bar->maximum(), 8837 + 160);
        EXPECT_EQ(bar->value(), 0);
        // The range keeps the low 16 bits of the total.
        Post(dialog, WM_PROGRESS_RANGE, 70000);
        EXPECT_EQ(bar->maximum(), 4464);
        EXPECT_EQ(bar->value(), 0);
        Post(dialog, WM_PROGRESS_RANGE, 3);
        Post(dialog, WM_PROGRESS_STEP, 1);
        Post(dialog, WM_PROGRESS_STEP, 2);
        EXPECT_EQ(bar->value(), 3);
        // Past the end the bar starts again from the beginning, also inside
        // one message of several steps.
        Post(dialog, WM_PROGRESS_STEP, 1);
        EXPECT_EQ(bar->value(), 0);
        Post(dialog, WM_PROGRESS_STEP, 6);
        EXPECT_EQ(bar->value(), 2);
        // A result the worker never sends changes nothing; Esc neither.
        Post(dialog, WM_PROGRESS_DONE, 7);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        Release();
    });
    // The held request got no answer: a DSP failure, as result 2.
    EXPECT_EQ(result, DOWNLOAD_DSP_FAILURE + 1);
}

TEST_F(ProgressDlgTest, ResultIsTheDownloadResultPlusOne)
{
    const int result = Run([&](CProgressDlg &dialog) {
        Release();
        Post(dialog, WM_PROGRESS_DONE, DOWNLOAD_DISCONNECTED);
    });
    EXPECT_EQ(result, 4);
}

} // namespace

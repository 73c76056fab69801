// The progress dialog: its bar follows what the download reports, it ends
// with the update's outcome, and nothing else ends it while the update runs.
#include "headset/HeadsetUpdate.h"
#include "tests/headset/CommandsFixture.h"
#include "tests/support/FakeHid.h"
#include "ui/CProgressDlg.h"
#include "usb/CUSB.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <algorithm>

namespace {

// A headset read as due for a DSP image, that holds the worker's first
// download request until the test lets it go, and then never answers: the
// update fails as a DSP failure.
class ProgressDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(nodeDir.isValid());
        const QString node = nodeDir.filePath(QStringLiteral("hidraw0"));
        QFile nodeFile(node);
        ASSERT_TRUE(nodeFile.open(QIODevice::WriteOnly));
        auto backend = std::make_unique<FakeHidBackend>();
        auto hid = backend->State();
        hid->interfaces.push_back({{node.toStdString(), 0x03EB, 0x2402, {}}});
        hid->responder = [this](const FakeHidBackend::Report &w) -> std::optional<FakeHidBackend::Report> {
            if (!(w[0] == 1 && w[1] == 0x28))
                return headset.Answer(w);
            std::unique_lock<std::mutex> lock(mutex);
            held = true;
            released.wait(lock, [this] { return release; });
            return std::nullopt;
        };
        auto link = std::make_unique<CUSB>(std::move(backend), std::make_unique<FakeDeviceMonitor>());
        ASSERT_EQ(link->Connect(0x03EB, 0x2402, 1), 1);
        update.UseLink(std::move(link));
        ReleaseManifest manifest;
        manifest.m_nNewMcuVersion = 0x010105;
        manifest.m_nNewDspVersion = 0x01010007;
        manifest.m_szReplaceSlot = QStringLiteral("0");
        ASSERT_EQ(update.Read(manifest), 1);
        ASSERT_TRUE(update.Plan().updateDsp);
        ASSERT_FALSE(update.Plan().updateMcu);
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
    // says the update's outcome was.
    std::pair<int, UpdateOutcome> Run(const std::function<void(CProgressDlg &)> &act)
    {
        CProgressDlg dialog(&update, nullptr);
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

    QTemporaryDir nodeDir;
    Headset headset;
    HeadsetUpdate update;
    std::mutex mutex;
    std::condition_variable released;
    bool held = false, release = false;
};

TEST_F(ProgressDlgTest, BarFollowsRangeAndSteps)
{
    const auto result = Run([&](CProgressDlg &dialog) {
        QProgressBar *bar = dialog.ProgressBar();
        HeadsetUpdate *download = dialog.Update();
        // The worker's own range: the embedded DSP image and the wait.
        QCoreApplication::sendPostedEvents();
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
        // An outcome the update never gives changes nothing; Esc neither.
        Q_EMIT download->Finished(static_cast<UpdateOutcome>(12));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        Release();
    });
    // The held request got no answer: a DSP failure.
    EXPECT_EQ(result.first, IDCANCEL);
    EXPECT_EQ(result.second, UpdateOutcome::DspFailure);
}

TEST_F(ProgressDlgTest, TheFirstResultEndsTheDialog)
{
    const auto result = Run([&](CProgressDlg &dialog) {
        Release();
        Q_EMIT dialog.Update()->Finished(UpdateOutcome::Disconnected);
    });
    EXPECT_EQ(result.first, IDCANCEL);
    EXPECT_EQ(result.second, UpdateOutcome::Disconnected);
}

// The status line in the run's language and scale: drawn whole inside its
// label, one line high, the label inside the dialog as far from its right
// edge as from its left, above the bar.
TEST_F(ProgressDlgTest, StatusLineStandsWholeInsideTheDialog)
{
    Run([&](CProgressDlg &dialog) {
        auto *status = qobject_cast<QLabel *>(dialog.GetDlgItem(CProgressDlg::IDC_STATUS));
        ASSERT_TRUE(status);
        EXPECT_EQ(status->text(), QCoreApplication::translate("CProgressDlg", "Installing Firmware Updates ..."));
        const QRect r = status->geometry();
        EXPECT_LE(r.right() + 1, dialog.width() - r.left());
        EXPECT_GE(r.height(), QFontMetrics(status->font()).height());
        EXPECT_LT(r.bottom(), dialog.ProgressBar()->y());
        const QImage image = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
        int first = -1, last = -1, top = -1, bottom = -1;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x < dialog.width(); ++x)
                if (qGray(image.pixel(x, y)) > 160) {
                    first = first < 0 ? x : std::min(first, x);
                    last = std::max(last, x);
                    top = top < 0 ? y : top;
                    bottom = y;
                }
        ASSERT_GE(first, 0) << "no status line drawn";
        EXPECT_LE(last, r.right() - 1) << "the line runs to the label's edge and is clipped";
        EXPECT_GT(top, r.top()) << "the line is cut at its top";
        EXPECT_LT(bottom, r.bottom()) << "the line is cut at its bottom";
        Release();
        Q_EMIT dialog.Update()->Finished(UpdateOutcome::Disconnected);
    });
}

} // namespace

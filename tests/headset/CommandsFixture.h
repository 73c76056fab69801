#pragma once

// An in-process headset for the tests of the command layer and the
// download: it answers like the real one unless a test overrides a reply,
// and restarts (leaves the bus and comes back) after FINISH_DOWNLOAD.
#include "headset/CCommands.h"
#include "tests/support/FakeHid.h"
#include "tests/support/WaitFor.h"
#include "usb/CUSB.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace {

using Report = FakeHidBackend::Report;

// A scripted headset: answers like the real one unless a test overrides a
// reply through `override`.
struct Headset
{
    std::function<std::optional<Report>(const Report &, std::optional<Report>)> override;
    // Called (on the thread that wrote it) when FINISH_DOWNLOAD is answered.
    std::function<void()> onFinish;
    std::vector<Report> dspData, mcuData; // the DATA_PACKETs received

    std::optional<Report> Answer(const Report &w)
    {
        Report r(64, 0);
        r[0] = w[0];
        if (w[0] == 1) { // DSP channel
            r[1] = 0xAA;
            if (w[1] == 0x02) {
                r[2] = 13;
                r[3] = 'V';
                r[12] = 1, r[13] = 1, r[14] = 0, r[15] = static_cast<std::uint8_t>(4 + w[3]);
            }
            if (w[1] == 0x2A)
                dspData.push_back(w);
        } else { // MCU channel: 55 L 00 status code data
            r[1] = 0x55;
            r[2] = 2;
            r[4] = 0x00;
            r[5] = w[4];
            switch (w[4]) {
            case 0x02: r[2] = 5, r[6] = 1, r[7] = 1, r[8] = 5; break;
            case 0x03: r[2] = 2 + 9, std::memcpy(&r[5], "QZ7-00042", 9); break;
            case 0x04: r[2] = 2 + 3, std::memcpy(&r[5], "QZ7", 3); break;
            case 0x2A: mcuData.push_back(w); break;
            case 0x2B: r[4] = 0x69; break;
            case 0x2F:
                if (onFinish)
                    onFinish();
                break;
            }
        }
        return override ? override(w, r) : std::optional<Report>(r);
    }
};

// Counts the steps a transfer reports, on whichever thread runs it.
struct StepCounter
{
    std::atomic<int> steps{0};
    CCommands::StepFunction Function()
    {
        return [this] { ++steps; };
    }
};

class CommandsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<FakeHidBackend>();
        hid = backend->State();
        // The headset's node is a file of the test's own: the link locks it
        // as it locks a device node, and a download writes nothing to a
        // headset it cannot hold.
        ASSERT_TRUE(nodeDir.isValid());
        node = nodeDir.filePath(QStringLiteral("hidraw0"));
        QFile nodeFile(node);
        ASSERT_TRUE(nodeFile.open(QIODevice::WriteOnly));
        FakeHidBackend::Interface iface;
        iface.info = {node.toStdString(), 0x03EB, 0x2402, {}};
        hid->interfaces.push_back(iface);
        hid->responder = [this](const Report &w) { return headset.Answer(w); };
        auto fakeMonitor = std::make_unique<FakeDeviceMonitor>();
        monitor = fakeMonitor.get();
        commands.m_pUSB = std::make_unique<CUSB>(std::move(backend), std::move(fakeMonitor));
        ASSERT_EQ(commands.m_pUSB->Connect(0x03EB, 0x2402, 1), 1);
        commands.m_nRestartPauseMs = 0;
        // After FINISH_DOWNLOAD the headset restarts: it leaves the bus and
        // comes back, told to the link on this thread as the host tells it.
        headset.onFinish = [this] { Restart(0, 50); };
    }

    // The headset leaves LEAVEMS after now and is back BACKMS after now.
    void Restart(int leaveMs, int backMs)
    {
        QMetaObject::invokeMethod(
            &ui,
            [this, leaveMs, backMs] {
                QTimer::singleShot(leaveMs, &ui, [this] { Change(DeviceChange::Kind::Removal); });
                QTimer::singleShot(backMs, &ui, [this] {
                    back = true;
                    Change(DeviceChange::Kind::Arrival);
                });
            },
            Qt::QueuedConnection);
    }
    void Change(DeviceChange::Kind kind)
    {
        DeviceChange change;
        change.kind = kind;
        change.isHidInterface = true;
        change.path = node;
        change.vendorId = 0x03EB;
        change.productId = 0x2402;
        monitor->Emit(change);
    }

    // Runs WORK on a thread of its own, as the download worker does, while
    // this thread goes on handling device changes; returns WORK's result.
    int OnWorker(const std::function<int()> &work)
    {
        std::atomic<int> result{-1};
        std::thread worker([&] { result = work(); });
        WaitFor([&] { return result.load() != -1; }, 120000);
        worker.join();
        return result.load();
    }

    void UseDspImage(const std::vector<std::uint8_t> &image) { dspImage = image; }
    void UseMcuImage(const QByteArray &text) { mcuImage = text; }

    // The DSP transfer on the test thread, to slot 2 with version
    // 01.01.00.06, as the main window's plan would ask.
    int DspTransfer()
    {
        hid->written.clear();
        progress.steps = 0;
        const QByteArrayView image(reinterpret_cast<const char *>(dspImage.data()), qsizetype(dspImage.size()));
        return commands.DownloadDspImage(image, 2, {1, 1, 0, 6}, progress.Function());
    }
    // The MCU transfer of the image set by UseMcuImage, on the calling thread.
    int McuTransfer() { return commands.DownloadMcuImage(mcuImage, progress.Function()); }

    QTemporaryDir nodeDir;
    QString node;
    Headset headset;
    QObject ui; // schedules the device changes on this thread
    FakeDeviceMonitor *monitor = nullptr;
    std::atomic<bool> back{false};
    std::shared_ptr<FakeHidBackend::Shared> hid;
    CCommands commands;
    StepCounter progress;
    std::vector<std::uint8_t> dspImage;
    QByteArray mcuImage;
};

} // namespace

// The download against an in-process headset: the worker loads the embedded
// images its plan names and installs them DSP first, reporting its range,
// its steps (a few reports, the last steps never held back) and a result
// that names what failed.
#include "headset/FirmwareDownload.h"
#include "tests/headset/CommandsFixture.h"
#include "usb/DeviceLock.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace {

class DownloadTest : public CommandsFixture
{
protected:
    static UpdatePlan Plan(bool dsp, bool mcu, int slot)
    {
        UpdatePlan plan;
        plan.updateDsp = dsp;
        plan.updateMcu = mcu;
        plan.replaceSlot = slot;
        return plan;
    }

    // Runs a download of PLAN to its end, recording what it reports.
    void RunDownload(const UpdatePlan &plan, int started = 1)
    {
        FirmwareDownload download(commands);
        QObject::connect(&download, &FirmwareDownload::RangeSet, [this](unsigned total) {
            range = static_cast<int>(total);
            stepsBeforeRange = steps;
        });
        QObject::connect(&download, &FirmwareDownload::Stepped, [this](unsigned n) {
            steps += static_cast<int>(n);
            ++stepMessages;
        });
        QObject::connect(&download, &FirmwareDownload::Finished, [this](DownloadResult r) { result = r; });
        ASSERT_EQ(download.StartDownloadThread(plan, {1, 1, 0, 6}), started);
        ASSERT_TRUE(WaitFor([&] { return result.has_value(); }, 120000));
        // Nothing is reported after the result.
        const int stepsAtEnd = steps;
        QCoreApplication::processEvents();
        EXPECT_EQ(steps, stepsAtEnd);
    }

    int steps = 0, stepMessages = 0, range = -1, stepsBeforeRange = -1;
    std::optional<DownloadResult> result;
};

TEST_F(DownloadTest, WorkerWithoutFlagsSendsNothing)
{
    RunDownload(UpdatePlan{});
    EXPECT_EQ(range, 160);
    EXPECT_EQ(result, DownloadResult::Success);
    EXPECT_EQ(steps, 0);
    EXPECT_TRUE(hid->written.empty());
    EXPECT_EQ(commands.m_pUSB->Notifier()->IsEnabled(), 0);
}

TEST_F(DownloadTest, WorkerInstallsTheEmbeddedImages)
{
    commands.m_nRestartPauseMs = 500; // the restart is over by then: no step of the wait
    RunDownload(Plan(true, true, 1));
    EXPECT_EQ(result, DownloadResult::Success);
    EXPECT_EQ(range, 8837 + 2969 + 160);
    EXPECT_EQ(stepsBeforeRange, 0);
    EXPECT_EQ(headset.dspData.size(), 8838u);
    EXPECT_EQ(headset.mcuData.size(), 2839u);
    // Every step arrives, the last ones too, in a few messages: one at a time
    // and no more than one each 16 ms, not one per packet.
    EXPECT_EQ(steps, 8838 + 2839);
    EXPECT_LT(stepMessages, steps / 20);
    // DSP before MCU, to the plan's slot and with the version it was given.
    EXPECT_EQ(Report(hid->written.front().begin(), hid->written.front().begin() + 4), (Report{1, 0x28, 0x01, 1}));
    const Report &dspEnd = hid->written[1 + 8838];
    EXPECT_EQ(Report(dspEnd.begin() + 1, dspEnd.begin() + 2), (Report{0x2B}));
    EXPECT_EQ(Report(dspEnd.begin() + 7, dspEnd.begin() + 11), (Report{1, 1, 0, 6}));
    EXPECT_EQ(hid->written.back()[0], 2);
}

struct FailureCase
{
    const char *name;
    int dsp, mcu;        // which images to send
    int failChannel;     // report ID whose DATA_PACKET fails
    bool unplugged;      // the headset is gone when the failure is seen
    DownloadResult result;
    // The failure is a read error, the host no longer lists the headset,
    // and the link has not been told yet (its removal still queued behind
    // a busy user-interface thread).
    bool unlistedOnly = false;
};

class WorkerFailures : public DownloadTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(WorkerFailures, ResultNamesWhatFailed)
{
    const FailureCase &c = GetParam();
    headset.override = [&](const Report &w, std::optional<Report> r) -> std::optional<Report> {
        const bool data = (w[0] == 1 && w[1] == 0x2A) || (w[0] == 2 && w[4] == 0x2A);
        if (w[0] == c.failChannel && data) {
            if (c.unplugged)
                commands.m_pUSB->m_bConnected.store(0);
            if (c.unlistedOnly) {
                std::lock_guard<std::mutex> lock(hid->mutex);
                hid->interfaces.clear();
                hid->readError = true;
            }
            return std::nullopt;
        }
        return r;
    };
    RunDownload(Plan(c.dsp, c.mcu, 2));
    EXPECT_EQ(result, c.result);
    if (c.failChannel == 1) {
        EXPECT_TRUE(headset.mcuData.empty()); // a DSP failure ends the run
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkerFailures,
    ::testing::Values(FailureCase{"dsp_connected", 1, 1, 1, false, DownloadResult::DspFailure},
                      FailureCase{"dsp_unplugged", 1, 1, 1, true, DownloadResult::Disconnected},
                      FailureCase{"mcu_connected", 1, 1, 2, false, DownloadResult::McuFailure},
                      FailureCase{"mcu_unplugged", 0, 1, 2, true, DownloadResult::Disconnected},
                      FailureCase{"dsp_unplug_told_by_the_host_first", 1, 1, 1, false, DownloadResult::Disconnected,
                                  true}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST_F(DownloadTest, WorkerReportsAHeadsetThatNeverReturns)
{
    commands.m_nReturnTimeoutMs = 200;
    headset.onFinish = nullptr;
    headset.override = [&](const Report &w, std::optional<Report> r) {
        if (w[0] == 2 && w[4] == 0x2F)
            commands.m_pUSB->m_bConnected.store(0); // restarts and stays away
        return r;
    };
    RunDownload(Plan(false, true, 2));
    EXPECT_EQ(result, DownloadResult::Disconnected);
}

// One writer per headset: while another program holds the headset's node
// (its download), a download sends nothing and says the headset is busy;
// another program that holds it only for a moment (one exchange of its own)
// is waited for; a node that cannot be locked at all takes no download.
TEST_F(DownloadTest, HeadsetHeldByAnotherProgramIsBusy)
{
    hid->written.clear();
    DeviceLock other;
    ASSERT_EQ(other.TryLock(node), DeviceLock::Result::Locked);
    ASSERT_TRUE(other.MarkWriting());
    RunDownload(Plan(true, true, 2));
    EXPECT_EQ(result, DownloadResult::Busy);
    EXPECT_TRUE(hid->written.empty());
    other.Unlock();
    ASSERT_EQ(other.TryLock(node), DeviceLock::Result::Locked);

    // Held for a moment by a reader: the download waits for it and runs,
    // holding the node itself while it does.
    result.reset();
    bool heldDuring = false;
    headset.override = [&](const Report &w, std::optional<Report> r) {
        if (w[0] == 1 && w[1] == 0x28) {
            DeviceLock probe;
            heldDuring = probe.TryLock(node) == DeviceLock::Result::Busy;
        }
        return r;
    };
    std::thread reader([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.Unlock();
    });
    RunDownload(Plan(true, false, 2));
    reader.join();
    EXPECT_EQ(result, DownloadResult::Success);
    EXPECT_TRUE(heldDuring);
    EXPECT_EQ(other.TryLock(node), DeviceLock::Result::Locked) << "the lock outlived the download";
    other.Unlock();

    // A node that takes no lock: nothing is written, and it is not a success.
    hid->written.clear();
    result.reset();
    hid->interfaces[0].info.path = "/nonexistent/hidraw0";
    ASSERT_EQ(commands.m_pUSB->Connect(0x03EB, 0x2402, 1), 1);
    RunDownload(Plan(true, true, 2));
    EXPECT_EQ(result, DownloadResult::NoCommunication);
    EXPECT_TRUE(hid->written.empty());
}

// A download that goes before its result reached this thread (its owner
// closed first) still lets the headset go.
TEST_F(DownloadTest, HeadsetIsLetGoWhenTheDownloadGoesFirst)
{
    {
        FirmwareDownload download(commands);
        ASSERT_EQ(download.StartDownloadThread(Plan(true, false, 2), {1, 1, 0, 6}), 1);
        // Gone at once: its destructor waits for the worker; the result is
        // never delivered.
    }
    DeviceLock other;
    EXPECT_EQ(other.TryLock(node), DeviceLock::Result::Locked);
    // And the link no longer holds it: another program's exchange keeps it
    // from the link, its download makes it busy.
    EXPECT_EQ(commands.m_pUSB->LockForWriting(200), DeviceLock::Result::InUse);
    ASSERT_TRUE(other.MarkWriting());
    EXPECT_EQ(commands.m_pUSB->LockForWriting(200), DeviceLock::Result::Busy);
}

// A stop asked for half way: the packet in flight is the last one sent, and
// the download fails as the processor it was writing, the headset still
// there.
TEST_F(DownloadTest, StopEndsAfterThePacketInFlight)
{
    int packets = 0;
    headset.override = [&](const Report &w, std::optional<Report> r) {
        if (w[0] == 1 && w[1] == 0x2A && ++packets == 10)
            commands.RequestStop();
        return r;
    };
    RunDownload(Plan(true, true, 2));
    EXPECT_EQ(result, DownloadResult::DspFailure);
    EXPECT_EQ(hid->written.size(), 1u + 10u); // START_DOWNLOAD and ten packets
    EXPECT_TRUE(headset.mcuData.empty());
}

} // namespace

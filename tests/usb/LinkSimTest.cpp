// The link and the queries against the simulated headset: the real hidapi
// hidraw backend and libudev monitor, through umockdev.
#include "headset/CCommands.h"
#include "tests/support/SimControl.h"
#include "tests/support/TraceCapture.h"
#include "tests/support/WaitFor.h"
#include "usb/CUSB.h"
#include "usb/DeviceEventNotifier.h"
#include "usb/DeviceMonitor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <atomic>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <libudev.h>
#include <sys/stat.h>
#include <thread>

namespace {

// The owner window: records each notification and the connected flag its
// handler read.
class Window : public QObject
{
public:
    static constexpr int kReady = 'R', kMissing = 'M';

    // Follows the notifications of the link COMMANDS has now.
    void Watch()
    {
        DeviceEventNotifier *notifier = commands->m_pUSB->Notifier();
        connect(notifier, &DeviceEventNotifier::HeadsetReady, this, [this] { Handle(kReady); });
        connect(notifier, &DeviceEventNotifier::HeadsetMissing, this, [this] { Handle(kMissing); });
    }
    void Handle(int message)
    {
        messages.push_back(message);
        flagsSeen.push_back(commands && commands->m_pUSB ? commands->m_pUSB->m_bConnected.load() : -1);
    }
    CCommands *commands = nullptr;
    std::vector<int> messages, flagsSeen;
};

class LinkSim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SimControl::Available()) << "run inside qz7-sim";
        ASSERT_TRUE(sim.Ok("reset"));
        window.commands = &commands;
    }
    void TearDown() override { sim.Ok("reset"); }

    CUSB *Link() { return commands.m_pUSB.get(); }

    SimControl sim;
    Window window;
    CCommands commands;
};

// Every descriptor the link reads the headset through is non-blocking: a
// read after poll said a report was there comes back at once, empty, when
// the report is gone by then (another opener of a device that gives all its
// openers one stream took it), and no exchange outlasts its time-out,
// whatever another program reads.
TEST_F(LinkSim, TheNodeIsReadWithoutBlocking)
{
    ASSERT_EQ(commands.ConnectHeadset(), 1);
    struct stat node = {};
    ASSERT_EQ(::stat(Link()->DevicePath().toLocal8Bit().constData(), &node), 0);
    int readWrite = 0;
    for (const QString &entry : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const int fd = entry.toInt();
        struct stat open = {};
        if (::fstat(fd, &open) != 0 || !S_ISCHR(open.st_mode) || open.st_rdev != node.st_rdev)
            continue;
        const int flags = ::fcntl(fd, F_GETFL);
        if ((flags & O_ACCMODE) != O_RDWR)
            continue; // the lock's own descriptor, which is never read
        ++readWrite;
        EXPECT_TRUE(flags & O_NONBLOCK) << "descriptor " << fd << " blocks";
    }
    EXPECT_EQ(readWrite, 1);
    // And it still answers.
    McuVersion version;
    EXPECT_EQ(commands.GetMcuVersion(version), 1);
}

TEST_F(LinkSim, QueriesReadTheSimulatedHeadset)
{
    ASSERT_TRUE(sim.Ok("set model QZ7-PRO"));
    ASSERT_TRUE(sim.Ok("set serial SN0123456789ABCD"));
    ASSERT_TRUE(sim.Ok("set mcu 02.03.04"));
    ASSERT_TRUE(sim.Ok("set dsp1 01.02.03.04"));
    ASSERT_TRUE(sim.Ok("set dsp2 invalid"));
    ASSERT_EQ(commands.ConnectHeadset(), 1);
    EXPECT_EQ(Link()->m_bConnected.load(), 1);
    EXPECT_EQ(Link()->Caps().InputReportByteLength, 64);
    EXPECT_EQ(Link()->Caps().OutputReportByteLength, 64);

    std::uint8_t model[16] = {}, serial[16] = {}, mcu[20] = {}, dsp1[13] = {}, dsp2[13] = {};
    ASSERT_EQ(commands.GetModelNumber(model), 1);
    ASSERT_EQ(commands.GetSerialNumber(serial), 1);
    ASSERT_EQ(commands.GetMcuVersion(mcu), 1);
    ASSERT_EQ(commands.GetDspImageInfo(1, dsp1), 1);
    ASSERT_EQ(commands.GetDspImageInfo(2, dsp2), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(model), 7), "QZ7-PRO");
    EXPECT_EQ(model[7], 0);
    // A serial of the full 16 bytes fills the buffer without a terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(serial), 16), "SN0123456789ABCD");
    EXPECT_EQ((std::vector<int>{mcu[2], mcu[3], mcu[4]}), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(dsp1[0], 0x56);
    EXPECT_EQ((std::vector<int>{dsp1[9], dsp1[10], dsp1[11], dsp1[12]}), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_NE(dsp2[0], 0x56);
}

// Two programs reading one headset at once, each in a loop: every reading
// is the headset's own, never a mix of the other's replies. (Two links are
// two open files of the node, as two processes have.)
TEST_F(LinkSim, TwoReadersGetOnlyTheirOwnAnswers)
{
    const std::vector<HidDeviceInfo> attached = CCommands::AttachedHeadsets();
    ASSERT_EQ(attached.size(), 1u);
    const QString location = QString::fromStdString(attached[0].location);
    CCommands first, second;
    ASSERT_EQ(first.ConnectHeadset(location), 1);
    ASSERT_EQ(second.ConnectHeadset(location), 1);
    HeadsetInfo expected;
    ASSERT_EQ(first.ReadHeadset(expected), 1);

    auto same = [&expected](const HeadsetInfo &info) {
        return info.modelNumber == expected.modelNumber && info.serialNumber == expected.serialNumber &&
               info.mcuVersion.slot == expected.mcuVersion.slot &&
               info.dspImage[0].bytes == expected.dspImage[0].bytes &&
               info.dspImage[1].bytes == expected.dspImage[1].bytes;
    };
    std::atomic<int> wrong{0}, failed{0};
    auto readings = [&](CCommands *commands) {
        for (int i = 0; i < 200; ++i) {
            HeadsetInfo info;
            if (!commands->ReadHeadset(info))
                ++failed;
            else if (!same(info))
                ++wrong;
        }
    };
    std::thread a(readings, &first), b(readings, &second);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(failed.load(), 0);
}

TEST_F(LinkSim, UnplugAndReplugAreFollowed)
{
    ASSERT_EQ(commands.ConnectHeadset(), 1);
    window.Watch();
    Link()->Notifier()->SetEnabled(1);
    const std::vector<std::string> replugs = {"plug", "plug 3"};
    for (const std::string &replug : replugs) {
        window.messages.clear();
        window.flagsSeen.clear();
        ASSERT_TRUE(sim.Ok("unplug"));
        ASSERT_TRUE(WaitFor([&] { return Link()->m_bConnected.load() == 0; })) << replug;
        std::uint8_t mcu[20] = {};
        EXPECT_EQ(commands.GetMcuVersion(mcu), 0);

        ASSERT_TRUE(sim.Ok(replug));
        ASSERT_TRUE(WaitFor([&] { return Link()->m_bConnected.load() == 1; })) << replug;
        EXPECT_EQ(commands.GetMcuVersion(mcu), 1) << replug;
        EXPECT_EQ(window.messages, (std::vector<int>{Window::kMissing,
                                                      Window::kReady}));
        // The flag changes only after the notification has been handled.
        EXPECT_EQ(window.flagsSeen, (std::vector<int>{1, 0}));
    }
    EXPECT_EQ(Link()->DevicePath(), "/dev/hidraw3");
}

TEST_F(LinkSim, StartWithoutHeadsetConnectsOnArrival)
{
    ASSERT_TRUE(sim.Ok("unplug"));
    ASSERT_EQ(commands.ConnectHeadset(), 0);
    window.Watch();
    Link()->Notifier()->SetEnabled(1);
    ASSERT_TRUE(sim.Ok("plug"));
    ASSERT_TRUE(WaitFor([&] { return Link()->m_bConnected.load() == 1; }));
    EXPECT_EQ(window.messages, (std::vector<int>{Window::kReady}));
    std::uint8_t mcu[20] = {};
    EXPECT_EQ(commands.GetMcuVersion(mcu), 1);
}

TEST_F(LinkSim, OtherHidDevicesChangeNothing)
{
    ASSERT_EQ(commands.ConnectHeadset(), 1);
    window.Watch();
    Link()->Notifier()->SetEnabled(1);
    ASSERT_TRUE(sim.Ok("other-plug"));
    ASSERT_TRUE(sim.Ok("other-unplug"));
    // Let both events arrive and be handled.
    WaitFor([] { return false; }, 500);
    EXPECT_EQ(Link()->m_bConnected.load(), 1);
    EXPECT_TRUE(window.messages.empty());
    std::uint8_t mcu[20] = {};
    EXPECT_EQ(commands.GetMcuVersion(mcu), 1);
}

// The platform's enumeration, read from sysfs, lists what hidapi's own
// lists, in the same order, and each interface's port as udev names it.
TEST_F(LinkSim, EnumerationListsWhatHidapiLists)
{
    ASSERT_TRUE(sim.Ok("other-plug"));
    std::vector<HidDeviceInfo> ours;
    ASSERT_TRUE(HidBackend::CreatePlatformBackend()->Enumerate(ours));
    std::vector<HidDeviceInfo> theirs;
    hid_init();
    hid_device_info *list = hid_enumerate(0, 0);
    for (hid_device_info *info = list; info; info = info->next)
        theirs.push_back({info->path, info->vendor_id, info->product_id, {}});
    hid_free_enumeration(list);
    ASSERT_EQ(ours.size(), 2u);
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].path, theirs[i].path);
        EXPECT_EQ(ours[i].vendorId, theirs[i].vendorId);
        EXPECT_EQ(ours[i].productId, theirs[i].productId);
    }
    const std::vector<HidDeviceInfo> headsets = CCommands::AttachedHeadsets();
    ASSERT_EQ(headsets.size(), 1u);
    EXPECT_EQ(headsets[0].path, "/dev/hidraw0");
    // The port: HID_PHYS of the hid device above the node, as udev has it.
    std::string phys;
    udev *context = udev_new();
    if (udev_device *node = udev_device_new_from_subsystem_sysname(context, "hidraw", "hidraw0")) {
        udev_device *hidDevice = udev_device_get_parent_with_subsystem_devtype(node, "hid", nullptr);
        if (const char *value = hidDevice ? udev_device_get_property_value(hidDevice, "HID_PHYS") : nullptr)
            phys = value;
        udev_device_unref(node);
    }
    udev_unref(context);
    EXPECT_FALSE(phys.empty());
    EXPECT_EQ(headsets[0].location, phys);
    ASSERT_TRUE(sim.Ok("other-unplug"));
}

TEST_F(LinkSim, SendLimitIs63Bytes)
{
    ASSERT_EQ(commands.ConnectHeadset(), 1);
    std::uint8_t data[64] = {0x55, 0x02, 0x00, 0x04};
    EXPECT_EQ(Link()->USBSend(2, data, 64), 0);
    EXPECT_EQ(Link()->USBSend(2, data, 63), 1);
    const std::uint8_t *reply = nullptr;
    ASSERT_EQ(Link()->USBGetResponse(&reply, 5000), 1);
    EXPECT_EQ(reply[4], 'Q'); // the model number's answer: its text
    EXPECT_EQ(Link()->USBSend(2, data, 3), 1); // 3 bytes: an incomplete request, answered or not
}

TEST_F(LinkSim, SilentHeadsetFailsEveryQueryAfterTheTimeOut)
{
    ASSERT_EQ(commands.ConnectHeadset(), 1);
    ASSERT_TRUE(sim.Ok("fault silent"));
    TraceCapture trace;
    std::uint8_t b16[16] = {}, b20[20] = {}, b13[13] = {};
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(commands.GetModelNumber(b16), 0);
    EXPECT_GE(clock.elapsed(), 4900);
    EXPECT_TRUE(trace.Contains(
        "usb", "USBGetResponse: Read from device failed, WaitForSingleObject timed out after 5.000000 seconds "));
    EXPECT_EQ(commands.GetSerialNumber(b16), 0);
    EXPECT_EQ(commands.GetMcuVersion(b20), 0);
    EXPECT_EQ(commands.GetDspImageInfo(1, b13), 0);
}

TEST_F(LinkSim, MalformedLengthFailsTheQuery)
{
    ASSERT_EQ(commands.ConnectHeadset(), 1);
    ASSERT_TRUE(sim.Ok("fault badlen@mcu:model"));
    std::uint8_t model[16 + 4] = {};
    EXPECT_EQ(commands.GetModelNumber(model), 0);
    for (int i = 16; i < 20; ++i)
        EXPECT_EQ(model[i], 0);
    // The next query is answered normally.
    std::uint8_t b20[20] = {};
    EXPECT_EQ(commands.GetMcuVersion(b20), 1);
}

// The host's events reach their handler in the order the host sent them,
// also when a handler runs a modal loop (a message) in which newer events
// are read.
TEST_F(LinkSim, DeviceEventsKeepTheirOrderWhenAHandlerNests)
{
    std::unique_ptr<DeviceMonitor> monitor = DeviceMonitor::CreatePlatformMonitor();
    ASSERT_TRUE(monitor->Start());
    std::vector<std::pair<DeviceChange::Kind, QString>> seen;
    QObject::connect(monitor.get(), &DeviceMonitor::DeviceChanged, [&](const DeviceChange &change) {
        seen.emplace_back(change.kind, change.path);
        if (seen.size() == 1) {
            // A message opens over the first event; meanwhile a third comes.
            EXPECT_TRUE(sim.Ok("other-unplug"));
            WaitFor([] { return false; }, 500);
        }
    });
    // Two events waiting before the first is handled.
    ASSERT_TRUE(sim.Ok("unplug"));
    ASSERT_TRUE(sim.Ok("other-plug"));
    ASSERT_TRUE(WaitFor([&] { return seen.size() >= 3; }));
    WaitFor([] { return false; }, 200);
    using K = DeviceChange::Kind;
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(K::Removal, QStringLiteral("/dev/hidraw0")));
    EXPECT_EQ(seen[1], std::make_pair(K::Arrival, QStringLiteral("/dev/hidraw1")));
    EXPECT_EQ(seen[2], std::make_pair(K::Removal, QStringLiteral("/dev/hidraw1")));
}

} // namespace

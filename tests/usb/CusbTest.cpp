// The link against an in-process HID stack: enumeration and opening,
// report framing, time-outs and errors, and the following of arrivals and
// removals.
#include "tests/support/FakeHid.h"
#include "tests/support/TraceCapture.h"
#include "tests/support/WaitFor.h"
#include "usb/CUSB.h"
#include "usb/DeviceEventNotifier.h"

#include <QThread>
#include <QTimer>
#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <functional>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace {

constexpr int kVid = 0x03EB, kPid = 0x2402;

// Records the headset notifications, and the link's connected flag as the
// handler saw it.
class Window : public QObject
{
public:
    static constexpr int kReady = 'R', kMissing = 'M';

    void Watch(CUSB *watched)
    {
        link = watched;
        connect(link->Notifier(), &DeviceEventNotifier::HeadsetReady, this, [this] { Handle(kReady); });
        connect(link->Notifier(), &DeviceEventNotifier::HeadsetMissing, this, [this] { Handle(kMissing); });
    }
    void Handle(int message)
    {
        messages.push_back(message);
        flagsSeen.push_back(link ? link->m_bConnected.load() : -1);
        // What the handler does meanwhile, as a modal message would
        // (device events handled inside it).
        if (during) {
            auto work = std::move(during);
            during = nullptr;
            work();
        }
    }
    CUSB *link = nullptr;
    std::function<void()> during;
    std::vector<int> messages;
    std::vector<int> flagsSeen;
};

class CusbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<FakeHidBackend>();
        hid = backend->State();
        auto fakeMonitor = std::make_unique<FakeDeviceMonitor>();
        monitor = fakeMonitor.get();
        link = std::make_unique<CUSB>(std::move(backend), std::move(fakeMonitor));
        window.Watch(link.get());
    }

    void AddInterface(const std::string &path, int vid, int pid, bool openable = true, const std::string &location = {})
    {
        FakeHidBackend::Interface iface;
        iface.info = {path, static_cast<std::uint16_t>(vid), static_cast<std::uint16_t>(pid), location};
        iface.openable = openable;
        hid->interfaces.push_back(iface);
    }

    void Change(DeviceChange::Kind kind, const QString &path, int vid = 0, int pid = 0, const QString &location = {})
    {
        DeviceChange change;
        change.kind = kind;
        change.isHidInterface = true;
        change.path = path;
        change.vendorId = vid;
        change.productId = pid;
        change.location = location;
        monitor->Emit(change);
    }

    Window window;
    std::shared_ptr<FakeHidBackend::Shared> hid;
    FakeDeviceMonitor *monitor = nullptr;
    std::unique_ptr<CUSB> link;
};

TEST_F(CusbTest, ConnectTakesTheFirstMatchThatOpens)
{
    AddInterface("/dev/hidraw0", 0x046D, 0xC52B);
    AddInterface("/dev/hidraw1", kVid, kPid, /*openable=*/false);
    AddInterface("/dev/hidraw2", kVid, kPid);
    AddInterface("/dev/hidraw3", kVid, kPid);
    TraceCapture trace;
    ASSERT_EQ(link->Connect(kVid, kPid, 7), 1);
    EXPECT_EQ(link->DevicePath(), "/dev/hidraw2");
    EXPECT_EQ(link->m_bConnected.load(), 1);
    EXPECT_EQ(link->Caps().InputReportByteLength, 64);
    EXPECT_TRUE(monitor->started);
    EXPECT_TRUE(trace.Contains("usb", "Looking for the 7 USB Device"));
    EXPECT_TRUE(trace.Contains("usb", "Found USB Device as device number 7"));
    // The notifier starts switched off: the first connection sends nothing.
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(CusbTest, ConnectWithoutHeadsetStillFollowsArrivals)
{
    AddInterface("/dev/hidraw0", 0x046D, 0xC52B);
    EXPECT_EQ(link->Connect(kVid, kPid, 1), 0);
    EXPECT_TRUE(link->DevicePath().isNull());
    EXPECT_EQ(link->m_bConnected.load(), 0);
    EXPECT_TRUE(monitor->started);

    TraceCapture trace;
    EXPECT_EQ(link->USBSend(1, nullptr, 0), 0);
    EXPECT_TRUE(trace.Contains("usb", "ERROR: Send called with m_hUSBDevice set to INVALID_HANDLE_VALUE"));
}

TEST_F(CusbTest, ReportsLongerThanTheBuffersAreRefused)
{
    AddInterface("/dev/hidraw0", kVid, kPid);
    hid->interfaces[0].caps = {128, 128};
    TraceCapture trace;
    EXPECT_EQ(link->Connect(kVid, kPid, 1), 0);
    EXPECT_TRUE(trace.Contains("usb", "USB Connect: HidP_GetCaps failed "));
    EXPECT_EQ(link->m_bConnected.load(), 0);
}

TEST_F(CusbTest, SendFramesEveryReportAtFullLength)
{
    AddInterface("/dev/hidraw0", kVid, kPid);
    ASSERT_EQ(link->Connect(kVid, kPid, 1), 1);
    std::uint8_t data[64];
    for (int i = 0; i < 64; ++i)
        data[i] = static_cast<std::uint8_t>(i + 1);

    TraceCapture trace;
    EXPECT_EQ(link->USBSend(2, data, 63), 1);
    EXPECT_EQ(link->USBSend(1, data, 64), 0);
    EXPECT_TRUE(trace.Contains("usb", "Send: Byte count 64 too large.. max bytes = 63"));
    EXPECT_EQ(link->USBSend(1, data, 3), 1);

    ASSERT_EQ(hid->written.size(), 2u);
    const auto &full = hid->written[0];
    ASSERT_EQ(full.size(), 64u);
    EXPECT_EQ(full[0], 2);
    EXPECT_EQ(full[63], 63);
    const auto &small = hid->written[1];
    ASSERT_EQ(small.size(), 64u);
    EXPECT_EQ(small[0], 1);
    EXPECT_EQ(small[3], 3);
    for (std::size_t i = 4; i < small.size(); ++i)
        EXPECT_EQ(small[i], 0) << i;
}

TEST_F(CusbTest, ResponsesComeFromTheLinksOwnBuffer)
{
    AddInterface("/dev/hidraw0", kVid, kPid);
    ASSERT_EQ(link->Connect(kVid, kPid, 1), 1);
    hid->queued.push_back({1, 0xAA, 0x11});
    hid->queued.push_back({1, 0xBB}); // shorter than the report length
    const std::uint8_t *first = nullptr, *second = nullptr;
    ASSERT_EQ(link->USBGetResponse(&first, 5000), 1);
    EXPECT_EQ(first[0], 0xAA);
    EXPECT_EQ(first[1], 0x11);
    ASSERT_EQ(link->USBGetResponse(&second, 5000), 1);
    // The same buffer: the first pointer now reads the second report, and
    // the bytes the device did not send read as 0.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first[0], 0xBB);
    EXPECT_EQ(first[1], 0x00);
}

TEST_F(CusbTest, SilentDeviceTimesOutAndErrorsFail)
{
    AddInterface("/dev/hidraw0", kVid, kPid);
    ASSERT_EQ(link->Connect(kVid, kPid, 1), 1);
    const std::uint8_t *reply = nullptr;
    TraceCapture trace;
    EXPECT_EQ(link->USBGetResponse(&reply, 5000), 0);
    EXPECT_TRUE(trace.Contains(
        "usb", "USBGetResponse: Read from device failed, WaitForSingleObject timed out after 5.000000 seconds "));

    // A read that ends in an error is a failure, not a zero-filled answer.
    hid->queued.push_back({1, 0xAA});
    hid->readError = true;
    EXPECT_EQ(link->USBGetResponse(&reply, 5000), 0);
    EXPECT_TRUE(trace.Contains("usb", "WaitForSingleObject failed with error"));

    hid->writeError = true;
    EXPECT_EQ(link->USBSend(1, nullptr, 0), 0);
    EXPECT_TRUE(trace.Contains("usb", "Send: Write to USB device failed"));
}

TEST_F(CusbTest, OpeningDiscardsReportsQueuedBefore)
{
    AddInterface("/dev/hidraw0", kVid, kPid);
    hid->queued.push_back({1, 0x99});
    ASSERT_EQ(link->Connect(kVid, kPid, 1), 1);
    const std::uint8_t *reply = nullptr;
    EXPECT_EQ(link->USBGetResponse(&reply, 5000), 0);
}

// ... but never while another program holds the headset, for an exchange or
// a download: what is queued then is that program's reply (a device that
// gives all its openers one stream would hand it to this read, and leave
// the other program waiting in its read for good).
TEST_F(CusbTest, OpeningReadsNothingWhileAnotherProgramHoldsTheHeadset)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString node = dir.filePath(QStringLiteral("hidraw0"));
    QFile file(node);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    AddInterface(node.toStdString(), kVid, kPid);
    for (const bool download : {false, true}) {
        SCOPED_TRACE(download ? "a download" : "an exchange");
        DeviceLock other;
        ASSERT_EQ(other.TryLock(node), DeviceLock::Result::Locked);
        if (download)
            ASSERT_TRUE(other.MarkWriting());
        hid->queued.clear();
        hid->queued.push_back({1, 0x99});
        ASSERT_EQ(link->Connect(kVid, kPid, 1), 1);
        EXPECT_EQ(hid->queued.size(), 1u) << "the other program's reply was read";
        other.Unlock();
    }
}

// Several headsets attached: a link bound to one port opens the headset
// there, and when that headset restarts it takes it back on whatever node it
// comes, never another headset's arrival.
TEST_F(CusbTest, BoundLinkFollowsOnlyItsOwnHeadset)
{
    AddInterface("/dev/hidraw0", kVid, kPid, true, "usb-1/input0");
    AddInterface("/dev/hidraw1", kVid, kPid, true, "usb-2/input0");
    AddInterface("/dev/hidraw2", 0x046D, 0xC52B, true, "usb-3/input0");
    FakeHidBackend listing;
    listing.State()->interfaces = hid->interfaces;
    const std::vector<HidDeviceInfo> attached = CUSB::Attached(kVid, kPid, &listing);
    ASSERT_EQ(attached.size(), 2u);
    EXPECT_EQ(attached[1].path, "/dev/hidraw1");
    EXPECT_EQ(attached[1].location, "usb-2/input0");

    ASSERT_EQ(link->Connect(kVid, kPid, QStringLiteral("usb-2/input0")), 1);
    EXPECT_EQ(link->DevicePath(), "/dev/hidraw1");
    link->Notifier()->SetEnabled(1);

    // Both restart; the other one comes back first, on this one's old node.
    Change(DeviceChange::Kind::Removal, "/dev/hidraw0");
    Change(DeviceChange::Kind::Removal, "/dev/hidraw1");
    ASSERT_TRUE(WaitFor([&] { return !link->ChangePending(); }, 5000));
    EXPECT_EQ(link->m_bConnected.load(), 0);
    hid->interfaces[0].info.path = "/dev/hidraw1";
    hid->interfaces[1].info.path = "/dev/hidraw4";
    Change(DeviceChange::Kind::Arrival, "/dev/hidraw1", kVid, kPid, "usb-1/input0");
    ASSERT_TRUE(WaitFor([&] { return !link->ChangePending(); }, 5000));
    EXPECT_EQ(link->m_bConnected.load(), 0) << "took another headset";
    Change(DeviceChange::Kind::Arrival, "/dev/hidraw4", kVid, kPid, "usb-2/input0");
    ASSERT_TRUE(WaitFor([&] { return !link->ChangePending(); }, 5000));
    EXPECT_EQ(link->m_bConnected.load(), 1);
    EXPECT_EQ(link->DevicePath(), "/dev/hidraw4");
    EXPECT_EQ(window.messages, (std::vector<int>{Window::kMissing, Window::kReady}));
}

// A command that reads many headsets enumerates them once and hands each
// link its own: the link opens it once, without enumerating, and is bound
// to its port from then on.
TEST_F(CusbTest, LinkHandedItsHeadsetOpensItWithoutEnumerating)
{
    AddInterface("/dev/hidraw0", kVid, kPid, true, "usb-1/input0");
    AddInterface("/dev/hidraw1", kVid, kPid, true, "usb-2/input0");
    const HidDeviceInfo second = hid->interfaces[1].info;
    TraceCapture trace;
    ASSERT_EQ(link->Connect(kVid, kPid, second), 1);
    EXPECT_EQ(hid->enumerations, 0u);
    EXPECT_EQ(hid->opened, std::vector<std::string>{"/dev/hidraw1"});
    EXPECT_EQ(link->DevicePath(), "/dev/hidraw1");
    EXPECT_EQ(link->Location(), "usb-2/input0");
    EXPECT_EQ(link->OpenLocation(), "usb-2/input0");
    EXPECT_EQ(link->Caps().InputReportByteLength, 64);
    EXPECT_EQ(link->m_bConnected.load(), 1);
    EXPECT_TRUE(monitor->started);
    EXPECT_TRUE(trace.Contains("usb", "Found USB Device as device number 1"));

    // Gone since it was listed: nothing else is taken in its place.
    CUSB gone(std::make_unique<FakeHidBackend>(), std::make_unique<FakeDeviceMonitor>());
    EXPECT_EQ(gone.Connect(kVid, kPid, second), 0);
    EXPECT_TRUE(gone.DevicePath().isNull());
    EXPECT_EQ(gone.Location(), "usb-2/input0");
}

TEST_F(CusbTest, BoundLinkWithoutItsHeadsetOpensNoOther)
{
    AddInterface("/dev/hidraw0", kVid, kPid, true, "usb-1/input0");
    EXPECT_EQ(link->Connect(kVid, kPid, QStringLiteral("usb-9/input0")), 0);
    EXPECT_EQ(link->m_bConnected.load(), 0);
    EXPECT_TRUE(link->DevicePath().isNull());
}

// While another link (another program) holds the headset for a download,
// this link's exchanges are refused unsent; its own download's are not.
TEST_F(CusbTest, ExchangesAreRefusedWhileAnotherLinkDownloads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString node = dir.filePath(QStringLiteral("hidraw0"));
    QFile file(node);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    AddInterface(node.toStdString(), kVid, kPid);
    hid->responder = [](const FakeHidBackend::Report &w) { return FakeHidBackend::Report{w[0], 0xAA}; };
    ASSERT_EQ(link->Connect(kVid, kPid, 1), 1);
    const std::uint8_t request[1] = {0x02};
    const std::uint8_t *reply = nullptr;

    DeviceLock other;
    ASSERT_EQ(other.TryLock(node), DeviceLock::Result::Locked);
    ASSERT_TRUE(other.MarkWriting());
    TraceCapture trace;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(link->USBExchange(1, request, 1, &reply, nullptr, 1000), 0);
    EXPECT_EQ(link->LastOutcome(), CUSB::Outcome::Busy);
    EXPECT_LT(clock.elapsed(), 1000) << "a download is not waited for";
    EXPECT_TRUE(hid->written.empty());
    EXPECT_TRUE(trace.Contains("usb", "another program is updating the headset"));
    EXPECT_EQ(link->LockForWriting(), DeviceLock::Result::Busy);

    other.Unlock();
    ASSERT_EQ(link->LockForWriting(), DeviceLock::Result::Locked);
    EXPECT_EQ(other.TryLock(node, DeviceLock::Mode::Shared), DeviceLock::Result::Busy);
    EXPECT_EQ(link->USBExchange(1, request, 1, &reply, nullptr, 1000), 1);
    link->UnlockWriting();
    EXPECT_EQ(other.TryLock(node), DeviceLock::Result::Locked);
}

// A download holds the headset's port besides its node: another program's
// download is told busy at once, also while the node is gone and back (the
// headset restarting), when the node alone would let it in.
TEST(CusbPort, DownloadHoldsThePortAcrossTheRestart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("TALVO_LOCK_DIR", dir.path().toUtf8());
    const QString node = dir.filePath(QStringLiteral("hidraw0"));
    QFile(node).open(QIODevice::WriteOnly);
    auto makeLink = [&node] {
        auto backend = std::make_unique<FakeHidBackend>();
        FakeHidBackend::Interface iface;
        iface.info = {node.toStdString(), kVid, kPid, "usb-0000:00:14.0-1/input0"};
        backend->State()->interfaces.push_back(iface);
        auto link = std::make_unique<CUSB>(std::move(backend), std::make_unique<FakeDeviceMonitor>());
        EXPECT_EQ(link->Connect(kVid, kPid, 1), 1);
        return link;
    };
    auto downloading = makeLink(), other = makeLink();
    ASSERT_EQ(downloading->LockForWriting(), DeviceLock::Result::Locked);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("talvo-qz7.usb-0000_00_14.0-1_input0.lock"))));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(other->LockForWriting(), DeviceLock::Result::Busy);
    EXPECT_LT(clock.elapsed(), CUSB::kHoldWaitMs) << "told busy at once, not after the wait";

    // The headset restarts: its node goes and comes back, not yet held.
    ASSERT_EQ(downloading->OpenDevice(), 1);
    EXPECT_FALSE(downloading->HoldsHeadset());
    EXPECT_EQ(other->LockForWriting(200), DeviceLock::Result::Busy);
    ASSERT_EQ(downloading->LockForWriting(), DeviceLock::Result::Locked);

    downloading->UnlockWriting();
    EXPECT_EQ(other->LockForWriting(), DeviceLock::Result::Locked);
    other->UnlockWriting();
    qunsetenv("TALVO_LOCK_DIR");
}

// A report on another channel that comes before the reply (another
// program's reply, a late one) is passed over: the exchange takes the first
// report with its request's report ID.
TEST_F(CusbTest, ExchangeTakesOnlyItsOwnChannelsReply)
{
    AddInterface("/dev/hidraw0", kVid, kPid);
    ASSERT_EQ(link->Connect(kVid, kPid, 1), 1);
    hid->responder = [this](const FakeHidBackend::Report &w) {
        {
            std::lock_guard<std::mutex> lock(hid->mutex);
            hid->queued.push_back({2, 0x55, 0x05, 0x00, 0x00, 0x02, 9, 9, 9});
        }
        return std::optional<FakeHidBackend::Report>(FakeHidBackend::Report{w[0], 0xAA, 0x07});
    };
    const std::uint8_t request[] = {0x02, 0x01, 0x01};
    const std::uint8_t *reply = nullptr;
    std::uint32_t length = 0;
    TraceCapture trace;
    ASSERT_EQ(link->USBExchange(1, request, sizeof request, &reply, &length, 5000), 1);
    EXPECT_EQ(reply[0], 0xAA);
    EXPECT_EQ(reply[1], 0x07);
    EXPECT_TRUE(trace.Contains("usb", "USBGetResponse: report ID 2 is not the request's 1 - discarded"));

    // Only reports of another channel: no reply, once the time-out has run.
    hid->responder = [](const FakeHidBackend::Report &) {
        return std::optional<FakeHidBackend::Report>(FakeHidBackend::Report{2, 0x55});
    };
    EXPECT_EQ(link->USBExchange(1, request, sizeof request, &reply, &length, 50), 0);
    EXPECT_EQ(link->LastOutcome(), CUSB::Outcome::TimedOut);
}

// Another program holding the headset for one exchange of its own is waited
// for, not taken for a download.
TEST_F(CusbTest, ExchangeWaitsForAnotherProgramsExchange)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString node = dir.filePath(QStringLiteral("hidraw0"));
    QFile file(node);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    AddInterface(node.toStdString(), kVid, kPid);
    hid->responder = [](const FakeHidBackend::Report &w) { return FakeHidBackend::Report{w[0], 0xAA}; };
    ASSERT_EQ(link->Connect(kVid, kPid, 1), 1);

    DeviceLock other;
    ASSERT_EQ(other.TryLock(node, DeviceLock::Mode::Shared), DeviceLock::Result::Locked);
    std::thread release([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        other.Unlock();
    });
    const std::uint8_t request[1] = {0x02};
    const std::uint8_t *reply = nullptr;
    EXPECT_EQ(link->USBExchange(1, request, 1, &reply, nullptr, 1000), 1);
    release.join();
    // Held for the exchange alone.
    EXPECT_EQ(other.TryLock(node), DeviceLock::Result::Locked);
}

class CusbEvents : public CusbTest
{
protected:
    void SetUp() override
    {
        CusbTest::SetUp();
        AddInterface("/dev/hidraw0", kVid, kPid);
        ASSERT_EQ(link->Connect(kVid, kPid, 1), 1);
        link->Notifier()->SetEnabled(1);
    }
    // A change and its notification, handled to the end.
    void Handled(DeviceChange::Kind kind, const QString &path, int vid = 0, int pid = 0)
    {
        Change(kind, path, vid, pid);
        Settle();
    }
    // Every change received so far is handled: the pause before a
    // notification is over and the flag set.
    void Settle()
    {
        ASSERT_TRUE(WaitFor([&] { return !link->ChangePending(); }, 5000));
    }
};

TEST_F(CusbEvents, RemovalAndReturnAreNotifiedBeforeTheFlagChanges)
{
    Handled(DeviceChange::Kind::Removal, "/dev/hidraw0");
    EXPECT_EQ(link->m_bConnected.load(), 0);
    // Re-plugged under another node.
    hid->interfaces[0].info.path = "/dev/hidraw3";
    Handled(DeviceChange::Kind::Arrival, "/dev/hidraw3", kVid, kPid);
    EXPECT_EQ(link->m_bConnected.load(), 1);
    EXPECT_EQ(link->DevicePath(), "/dev/hidraw3");
    EXPECT_EQ(hid->opened.back(), "/dev/hidraw3");

    ASSERT_EQ(window.messages, (std::vector<int>{Window::kMissing,
                                                  Window::kReady}));
    // Each handler read the flag from before its own notification.
    EXPECT_EQ(window.flagsSeen, (std::vector<int>{1, 0}));
}

TEST_F(CusbEvents, OtherDevicesChangeNothing)
{
    Handled(DeviceChange::Kind::Arrival, "/dev/hidraw5", 0x046D, 0xC52B);
    Handled(DeviceChange::Kind::Removal, "/dev/hidraw5");
    EXPECT_EQ(link->m_bConnected.load(), 1);
    EXPECT_TRUE(window.messages.empty());
    // A second headset arriving while the first is in use is not taken.
    Handled(DeviceChange::Kind::Arrival, "/dev/hidraw6", kVid, kPid);
    EXPECT_EQ(link->DevicePath(), "/dev/hidraw0");
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(CusbEvents, SwitchedOffNotifierStillTracksTheFlag)
{
    link->Notifier()->SetEnabled(0);
    Handled(DeviceChange::Kind::Removal, "/dev/hidraw0");
    EXPECT_EQ(link->m_bConnected.load(), 0);
    Handled(DeviceChange::Kind::Arrival, "/dev/hidraw0", kVid, kPid);
    EXPECT_EQ(link->m_bConnected.load(), 1);
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(CusbTest, ArrivalAfterAStartWithoutHeadsetConnects)
{
    EXPECT_EQ(link->Connect(kVid, kPid, 1), 0);
    link->Notifier()->SetEnabled(1);
    AddInterface("/dev/hidraw0", kVid, kPid);
    Change(DeviceChange::Kind::Arrival, "/dev/hidraw0", kVid, kPid);
    ASSERT_TRUE(WaitFor([&] { return link->m_bConnected.load() == 1; }, 5000));
    EXPECT_EQ(window.messages, (std::vector<int>{Window::kReady}));
    EXPECT_EQ(window.flagsSeen, (std::vector<int>{0}));
}

// The pause before a notification lets the event loop run: the change is
// told, and the flag set, only after it, and nothing blocks meanwhile.
TEST_F(CusbEvents, PauseBeforeANotificationKeepsTheLoopRunning)
{
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    Change(DeviceChange::Kind::Removal, "/dev/hidraw0");
    // Back at once, nothing told yet, the flag as it was.
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(link->m_bConnected.load(), 1);
    ASSERT_TRUE(WaitFor([&] { return !window.messages.empty(); }, 5000));
    EXPECT_GE(ticks, 3) << "the loop ran during the pause";
    Settle();
    EXPECT_EQ(window.messages, (std::vector<int>{Window::kMissing}));
    EXPECT_EQ(window.flagsSeen, (std::vector<int>{1}));
    EXPECT_EQ(link->m_bConnected.load(), 0);
}

struct NestedCase
{
    const char *name;
    // Changes that happen while the arrival's notification is being handled
    // (a message open over it): 'r' removal, 'a' arrival of the headset.
    const char *during;
    std::vector<int> messages; // after the first removal and arrival
    int connected;
};

class NestedChanges : public CusbEvents, public ::testing::WithParamInterface<NestedCase>
{
};

// Changes that come while a notification is handled are acted on in the
// order they came, each after the one before it has been told: the flag
// always ends where the device is.
TEST_P(NestedChanges, AreHandledInOrderAfterTheNotification)
{
    const NestedCase &c = GetParam();
    Handled(DeviceChange::Kind::Removal, "/dev/hidraw0");
    window.during = [&] {
        for (const char *k = c.during; *k; ++k) {
            if (*k == 'r')
                Change(DeviceChange::Kind::Removal, "/dev/hidraw0");
            else
                Change(DeviceChange::Kind::Arrival, "/dev/hidraw0", kVid, kPid);
        }
        // The message stays open a while longer.
        WaitFor([] { return false; }, 300);
    };
    Change(DeviceChange::Kind::Arrival, "/dev/hidraw0", kVid, kPid);
    ASSERT_TRUE(WaitFor([&] { return window.messages.size() >= 1 + c.messages.size(); }, 5000));
    Settle();
    std::vector<int> expected{Window::kMissing};
    expected.insert(expected.end(), c.messages.begin(), c.messages.end());
    EXPECT_EQ(window.messages, expected);
    EXPECT_EQ(link->m_bConnected.load(), c.connected);

    // And the next arrival is read.
    if (!c.connected) {
        Handled(DeviceChange::Kind::Arrival, "/dev/hidraw0", kVid, kPid);
        EXPECT_EQ(window.messages.back(), Window::kReady);
        EXPECT_EQ(link->m_bConnected.load(), 1);
    }
}

constexpr int R = Window::kReady, M = Window::kMissing;
INSTANTIATE_TEST_SUITE_P(Cases, NestedChanges,
                         ::testing::Values(NestedCase{"unplugged", "r", {R, M}, 0},
                                           NestedCase{"unplugged_and_back", "ra", {R, M, R}, 1},
                                           NestedCase{"twice", "rara", {R, M, R, M, R}, 1},
                                           NestedCase{"back_then_gone", "rar", {R, M, R, M}, 0}),
                         [](const ::testing::TestParamInfo<NestedCase> &info) { return std::string(info.param.name); });

// A request and its reply are one exchange: a reopen asked for in between
// (an arrival on the user-interface thread) waits until the reply is read,
// so it can neither take the reply away nor swap the device under it. The
// reopen runs at real-time priority on the same processor as the exchange,
// so it gets the processor at the first moment the link lets it (where the
// system allows that priority; elsewhere the test is only weaker).
TEST_F(CusbTest, ReopenWaitsForTheExchangeInFlight)
{
    AddInterface("/dev/hidraw0", kVid, kPid);
    ASSERT_EQ(link->Connect(kVid, kPid, 1), 1);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    std::thread reopen;
    std::atomic<bool> reopened{false};
    hid->responder = [&](const FakeHidBackend::Report &written) {
        if (!reopen.joinable()) {
            reopen = std::thread([&] {
                pthread_setaffinity_np(pthread_self(), sizeof one, &one);
                sched_param realtime{};
                realtime.sched_priority = 1;
                pthread_setschedparam(pthread_self(), SCHED_FIFO, &realtime);
                link->OpenDevice();
                reopened = true;
            });
            QThread::msleep(100); // the reopen is waiting for the link now
        }
        return std::optional<FakeHidBackend::Report>(FakeHidBackend::Report{written[0], 0xAA, 0x42});
    };
    int result = -1;
    std::uint8_t second = 0;
    std::uint32_t length = 0;
    std::thread exchange([&] {
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        const std::uint8_t request[] = {0x02, 0x01, 0x01};
        const std::uint8_t *reply = nullptr;
        result = link->USBExchange(1, request, sizeof request, &reply, &length, 5000);
        if (result)
            second = reply[1];
    });
    exchange.join();
    reopen.join();
    // A reopen between the two would have thrown the reply away.
    EXPECT_EQ(result, 1) << "the reopen came between the request and its reply";
    EXPECT_EQ(second, 0x42);
    EXPECT_EQ(length, 2u);
    EXPECT_TRUE(reopened.load());
}

// Before a request goes out, whatever the device said earlier is thrown
// away: a late answer is never taken for the reply to the next request.
TEST_F(CusbTest, ExchangeDiscardsReportsLeftFromBefore)
{
    AddInterface("/dev/hidraw0", kVid, kPid);
    ASSERT_EQ(link->Connect(kVid, kPid, 1), 1);
    hid->queued.push_back({1, 0x00, 0x99}); // a late reply to an earlier request
    hid->responder = [](const FakeHidBackend::Report &written) {
        return std::optional<FakeHidBackend::Report>(FakeHidBackend::Report{written[0], 0xAA, 0x01, 0x02});
    };
    const std::uint8_t request[] = {0x02, 0x01, 0x01};
    const std::uint8_t *reply = nullptr;
    std::uint32_t length = 0;
    ASSERT_EQ(link->USBExchange(1, request, sizeof request, &reply, &length, 5000), 1);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(reply[0], 0xAA);
    EXPECT_EQ(reply[2], 0x02);
}

} // namespace

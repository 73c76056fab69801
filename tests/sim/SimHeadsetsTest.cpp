// Runs inside qz7-sim --headsets 3 --serial QZ7-FLEET: three headsets as
// plain hidapi (hidraw backend) and libudev see them, each driven on its own
// through the control socket.
#include "tests/support/SimControl.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <hidapi/hidapi.h>
#include <libudev.h>

#include <chrono>
#include <map>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
constexpr unsigned short kVendor = 0x03EB;
constexpr unsigned short kProduct = 0x2402;

// The frame starts at byte 1, behind the report id, and the rest stays zero. A frame may hold at
// most 63 bytes, because the copy does no bounds check of its own. kMcuVersion comes out as 02 55
// 03 00 02 01 followed by 58 zeros.
Bytes Report(unsigned char id, const Bytes &frame)
{
    Bytes r(64, 0);
    r[0] = id;
    std::copy(frame.begin(), frame.end(), r.begin() + 1);
    return r;
}

// In the frames that begin with 0x55 the second byte counts the bytes after it: three here, two in
// kMcuSerial.
const Bytes kMcuVersion = Report(2, {0x55, 0x03, 0x00, 0x02, 0x01});
const Bytes kMcuSerial = Report(2, {0x55, 0x02, 0x00, 0x03});
// DSP requests travel under report id 1, MCU requests under 2. The last byte picks the DSP slot.
const Bytes kDspVersion1 = Report(1, {0x02, 0x01, 0x01});

// What each headset starts as: serial SERIAL-K, versions lowered by K-1.
struct Expected {
    std::string node;
    std::wstring serial;
    // The three bytes McuVersionOf cuts out of a version reply.
    Bytes mcu;
    // Bytes 12 to 15 of the reply to kDspVersion1.
    Bytes dsp1;
};
// The order matters: entry i belongs to m_devices[i] and to the control prefix "@i+1", so the
// second entry is "@2". The last version byte differs in each entry (5, 4, 3), which is what makes
// an answer from the wrong headset visible.
const Expected kHeadsets[] = {
    {"/dev/hidraw0", L"QZ7-FLEET-1", {1, 1, 5}, {1, 1, 0, 5}},
    {"/dev/hidraw1", L"QZ7-FLEET-2", {1, 1, 4}, {1, 1, 0, 4}},
    {"/dev/hidraw2", L"QZ7-FLEET-3", {1, 1, 3}, {1, 1, 0, 3}},
};

// hidraw node -> USB serial, of every headset hidapi enumerates.
std::map<std::string, std::wstring> Enumerate()
{
    // Keyed by node, so the order in which hidapi lists the devices does not affect a comparison.
    std::map<std::string, std::wstring> found;
    hid_device_info *list = hid_enumerate(kVendor, kProduct);
    for (hid_device_info *i = list; i; i = i->next)
        found[i->path] = i->serial_number ? i->serial_number : L"";
    // The map holds copies of the strings by now; the list's own pointers end here.
    hid_free_enumeration(list);
    return found;
}

// Each test gets a fresh fixture and a freshly reset simulator. Tests that talk to headsets call
// OpenAll first, and TearDown closes whatever handles are in m_devices at the end.
class SimHeadsets : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { hid_init(); }
    static void TearDownTestSuite() { hid_exit(); }

    void SetUp() override
    {
        // A failed ASSERT here skips the test body, but TearDown still runs, so it has to cope
        // with members that were never set.
        ASSERT_TRUE(SimControl::Available()) << "run inside qz7-sim --headsets 3";
        // The reset comes before the monitor exists, so plug events it may cause are not queued
        // for the test's first WaitEvent.
        ASSERT_EQ(m_sim.Command("reset"), "ok");
        m_udev = udev_new();
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
        ASSERT_NE(m_monitor, nullptr);
        // The filter is set before receiving is enabled, so that the socket starts out with it. A
        // null devtype matches any hidraw device.
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr);
        ASSERT_EQ(udev_monitor_enable_receiving(m_monitor), 0);
    }

    void TearDown() override
    {
        // Entries can be null where hid_open_path failed, since OpenAll stores those too.
        for (hid_device *device : m_devices) {
            if (device)
                hid_close(device);
        }
        // The monitor goes before the udev context it was made from.
        if (m_monitor)
            udev_monitor_unref(m_monitor);
        if (m_udev)
            udev_unref(m_udev);
    }

    // "ACTION NODE" of the next hidraw event, "" after TIMEOUT_MS.
    std::string WaitEvent(int timeoutMs = 5000)
    {
        // One deadline covers the whole call. Wake-ups without a usable event shorten the
        // remaining time instead of starting the wait afresh.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // The cast drops fractions of a millisecond, so the last partial one counts as
            // expired. This also keeps a negative value away from poll, which would take it as
            // waiting for ever.
            if (left.count() <= 0)
                return "";
            pollfd p{udev_monitor_get_fd(m_monitor), POLLIN, 0};
            // Covers both a time-out and an interrupted poll; the check at the top of the loop
            // decides whether time is up.
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            // The result can be null even after poll reported data, for instance when the message
            // is filtered out. The loop then waits on.
            if (udev_device *dev = udev_monitor_receive_device(m_monitor)) {
                // The action and node strings belong to dev, so they are copied before the unref.
                // An event lacking both would give " ", which still differs from the "" of a
                // time-out.
                std::string event = udev_device_get_action(dev) ? udev_device_get_action(dev) : "";
                event += std::string(" ") + (udev_device_get_devnode(dev) ? udev_device_get_devnode(dev) : "");
                udev_device_unref(dev);
                return event;
            }
        }
    }

    // Opens every headset in the order of kHeadsets.
    bool OpenAll()
    {
        // A failed open is stored as null rather than skipped, which keeps the indexes in step
        // with kHeadsets.
        for (const Expected &h : kHeadsets)
            m_devices.push_back(hid_open_path(h.node.c_str()));
        // Checked only after every headset was tried, so all the handles that did open are in
        // m_devices for TearDown to close.
        for (hid_device *device : m_devices) {
            if (!device)
                return false;
        }
        return true;
    }

    static bool Send(hid_device *device, const Bytes &request)
    {
        // hid_write returns the bytes written, report id included, or -1. Anything but the full
        // request counts as failure, as does a null device.
        return device && hid_write(device, request.data(), request.size()) == static_cast<int>(request.size());
    }
    // One reply of up to 64 bytes, empty on time-out or error.
    static Bytes Receive(hid_device *device, int timeoutMs = 2000)
    {
        Bytes reply(64, 0);
        const int n = device ? hid_read_timeout(device, reply.data(), reply.size(), timeoutMs) : -1;
        // The size tells the caller what happened: 64 is a full report, less is a short one, 0 is
        // no reply. A time-out and a read error look the same here.
        reply.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return reply;
    }
    static Bytes Exchange(hid_device *device, const Bytes &request, int timeoutMs = 2000)
    {
        // A request that could not be sent gives the same empty result as one that got no reply.
        return Send(device, request) ? Receive(device, timeoutMs) : Bytes();
    }
    static Bytes McuVersionOf(const Bytes &reply)
    {
        // Only a full report is cut open. For 02 55 06 00 00 02 01 01 05 and its zero padding this
        // gives {1, 1, 5}; otherwise the result is empty and matches no expected version.
        return reply.size() == 64 ? Bytes(reply.begin() + 6, reply.begin() + 9) : Bytes();
    }
    static std::wstring SerialOf(const Bytes &reply)
    {
        // Byte 4 is the status and must be zero. The placeholder text equals none of the expected
        // serials, so a refused or missing reply fails the comparison.
        if (reply.size() != 64 || reply[4] != 0x00)
            return L"(no serial)";
        std::wstring text;
        // The text runs from byte 5 to the first zero, or to the end of the report when there is
        // none.
        for (std::size_t i = 5; i < reply.size() && reply[i]; ++i)
            text += static_cast<wchar_t>(reply[i]);
        return text;
    }

    SimControl m_sim;
    udev *m_udev = nullptr;
    udev_monitor *m_monitor = nullptr;
    // Owned handles, in the order of kHeadsets. A test that reopens one must close the old handle
    // and store the new one in the same place.
    std::vector<hid_device *> m_devices;
};

TEST_F(SimHeadsets, EachIsAHeadsetOfItsOwnOnItsOwnNode)
{
    std::map<std::string, std::wstring> expected;
    for (const Expected &h : kHeadsets)
        expected[h.node] = h.serial;
    // Comparing whole maps catches a missing headset, an extra one and two swapped serials alike.
    EXPECT_EQ(Enumerate(), expected);

    ASSERT_TRUE(OpenAll());
    // Requests to all three before any reply is read: no answer crosses over.
    for (hid_device *device : m_devices)
        ASSERT_TRUE(Send(device, kMcuVersion));
    // The replies are read only now, one per handle. A swapped pair would show, as the three
    // versions differ.
    for (std::size_t i = 0; i < m_devices.size(); ++i)
        EXPECT_EQ(McuVersionOf(Receive(m_devices[i])), kHeadsets[i].mcu) << kHeadsets[i].node;

    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        SCOPED_TRACE(kHeadsets[i].node);
        EXPECT_EQ(SerialOf(Exchange(m_devices[i], kMcuSerial)), kHeadsets[i].serial);
        const Bytes dsp = Exchange(m_devices[i], kDspVersion1);
        ASSERT_EQ(dsp.size(), 64u);
        EXPECT_EQ(Bytes(dsp.begin() + 12, dsp.begin() + 16), kHeadsets[i].dsp1);
        // The handle's own string query finds this node's USB device.
        wchar_t serial[32] = L"";
        // Returns 0 on success. The buffer length counts wide characters, not bytes.
        EXPECT_EQ(hid_get_serial_number_string(m_devices[i], serial, 32), 0);
        EXPECT_EQ(std::wstring(serial), kHeadsets[i].serial);

        // Each headset's state is its own; without @K it is the first's.
        const QJsonObject state = m_sim.State();
        // Control numbers start at 1 and indexes at 0, so index 0 is addressed as "@1 ".
        const std::string prefix = "@" + std::to_string(i + 1) + " ";
        const std::string reply = m_sim.Command(prefix + "state");
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        ASSERT_EQ(reply.rfind("ok {", 0), 0u) << reply;
        // This searches the raw reply text, so it relies on JSON written without spaces after the
        // colons.
        EXPECT_NE(reply.find("\"node\":\"" + kHeadsets[i].node + "\""), std::string::npos) << reply;
        // Each headset was sent kMcuVersion exactly once since the reset. A counter shared by all
        // three would stand at 3.
        EXPECT_NE(reply.find("\"mcu.version\":1"), std::string::npos) << reply;
        // Expects the first headset's node on every pass, whichever headset the prefixed command
        // addressed.
        EXPECT_EQ(state["node"].toString().toStdString(), kHeadsets[0].node);
    }
}

TEST_F(SimHeadsets, UnplugsPlugsAndFaultsOneHeadsetAlone)
{
    ASSERT_TRUE(OpenAll());
    ASSERT_EQ(m_sim.Command("@2 unplug"), "ok");
    EXPECT_EQ(WaitEvent(), "remove /dev/hidraw1");
    // A passing run waits out the full 300 ms here, hence the short time-out.
    EXPECT_EQ(WaitEvent(300), "") << "nothing else left the bus";
    EXPECT_EQ(Enumerate(), (std::map<std::string, std::wstring>{{"/dev/hidraw0", L"QZ7-FLEET-1"},
                                                                 {"/dev/hidraw2", L"QZ7-FLEET-3"}}));
    // The old handle is still open and not null, so the empty result comes from the write or the
    // read on the removed device.
    EXPECT_TRUE(Exchange(m_devices[1], kMcuVersion, 500).empty()) << "the unplugged one's handle is dead";
    EXPECT_EQ(McuVersionOf(Exchange(m_devices[0], kMcuVersion)), kHeadsets[0].mcu);
    EXPECT_EQ(McuVersionOf(Exchange(m_devices[2], kMcuVersion)), kHeadsets[2].mcu);
    // The argument is a node number, counted from 0, while "@2" counts headsets from 1. Node 2 is
    // /dev/hidraw2.
    EXPECT_EQ(m_sim.Command("@2 plug 2").rfind("error:", 0), 0u) << "headset 3's node";

    // Set while the headset is unplugged; the new version is read once it is back.
    ASSERT_EQ(m_sim.Command("@2 set mcu 03.00.00"), "ok");
    ASSERT_EQ(m_sim.Command("@2 plug"), "ok");
    EXPECT_EQ(WaitEvent(), "add /dev/hidraw1");
    // The old handle stays dead after the replug, so a new one takes its place. If the open fails,
    // the null entry makes the next Exchange come back empty and the check fails.
    hid_close(m_devices[1]);
    m_devices[1] = hid_open_path("/dev/hidraw1");
    EXPECT_EQ(McuVersionOf(Exchange(m_devices[1], kMcuVersion)), (Bytes{3, 0, 0}));
    EXPECT_EQ(McuVersionOf(Exchange(m_devices[0], kMcuVersion)), kHeadsets[0].mcu) << "the others keep theirs";

    // A fault fires on its own headset only.
    ASSERT_EQ(m_sim.Command("@3 fault noreply@mcu:version"), "ok");
    // All three get the request before any reply is read, so the fault has every chance to hit the
    // wrong headset.
    for (hid_device *device : m_devices)
        ASSERT_TRUE(Send(device, kMcuVersion));
    EXPECT_EQ(McuVersionOf(Receive(m_devices[0])), kHeadsets[0].mcu);
    EXPECT_EQ(McuVersionOf(Receive(m_devices[1])), (Bytes{3, 0, 0}));
    EXPECT_TRUE(Receive(m_devices[2], 300).empty());
    // State() without a prefix is headset 1's, which must not list the fault given to headset 3.
    EXPECT_TRUE(m_sim.State()["faults"].toArray().isEmpty());

    // A headset leaving because of a fault leaves alone.
    ASSERT_EQ(m_sim.Command("@1 fault unplug@dsp:version"), "ok");
    // The version request itself sets off the unplug, so no reply comes.
    EXPECT_TRUE(Exchange(m_devices[0], kDspVersion1, 500).empty());
    EXPECT_EQ(WaitEvent(), "remove /dev/hidraw0");
    EXPECT_EQ(Enumerate().size(), 2u);
    EXPECT_EQ(McuVersionOf(Exchange(m_devices[2], kMcuVersion)), kHeadsets[2].mcu);

    // A reset brings every headset back as it started.
    ASSERT_EQ(m_sim.Command("reset"), "ok");
    std::map<std::string, std::wstring> expected;
    for (const Expected &h : kHeadsets)
        expected[h.node] = h.serial;
    // Headset 1 had left the bus and headset 2 had been replugged, yet all three must be on their
    // first nodes with their first serials.
    EXPECT_EQ(Enumerate(), expected);
}

TEST_F(SimHeadsets, RebootsAloneAfterItsMcuDownload)
{
    // A short reboot keeps the two event waits below brief.
    ASSERT_EQ(m_sim.Command("@2 set reboot-ms 100"), "ok");
    ASSERT_TRUE(OpenAll());
    // START, a record with the marker for 02.03.04, the end-of-file record,
    // END and FINISH, each answered as a good download is.
    auto line = [](const std::string &text, bool last) {
        // The length byte counts the text plus the three bytes 00, 2A and the last-record flag.
        // The marker record has 43 characters, so it is 46 (0x2E). A text may have at most 58
        // characters to fit the report.
        Bytes frame = {0x55, static_cast<unsigned char>(text.size() + 3), 0x00, 0x2A, static_cast<unsigned char>(last)};
        frame.insert(frame.end(), text.begin(), text.end());
        return Report(2, frame);
    };
    // The -1 for a reply too short to hold a status cannot equal any byte value.
    auto status = [](const Bytes &reply) { return reply.size() > 4 ? reply[4] : -1; };
    EXPECT_EQ(status(Exchange(m_devices[1], Report(2, {0x55, 0x02, 0x00, 0x28}))), 0x00);
    EXPECT_EQ(status(Exchange(m_devices[1], line(":10000000515A374D020304112233445566778899BB", false))), 0x00);
    EXPECT_EQ(status(Exchange(m_devices[1], line(":00000001FF", true))), 0x00);
    // END is answered with 0x69 where the other steps give 0x00, so the steps cannot share one
    // test for zero.
    EXPECT_EQ(status(Exchange(m_devices[1], Report(2, {0x55, 0x02, 0x00, 0x2B}))), 0x69);
    EXPECT_EQ(status(Exchange(m_devices[1], Report(2, {0x55, 0x02, 0x00, 0x2F}))), 0x00);

    // The two waits check the order as well: the removal has to be the first event and the return
    // the second.
    EXPECT_EQ(WaitEvent(), "remove /dev/hidraw1");
    EXPECT_EQ(WaitEvent(), "add /dev/hidraw1");
    EXPECT_EQ(McuVersionOf(Exchange(m_devices[0], kMcuVersion)), kHeadsets[0].mcu) << "the others stayed";
    hid_close(m_devices[1]);
    m_devices[1] = hid_open_path("/dev/hidraw1");
    // The digits 020304 in the marker record come back as the running version.
    EXPECT_EQ(McuVersionOf(Exchange(m_devices[1], kMcuVersion)), (Bytes{2, 3, 4}));
    EXPECT_NE(m_sim.Command("@2 state").find("\"reboots\":1"), std::string::npos);
    // Unprefixed, so this is headset 1, which took no download and did not reboot.
    EXPECT_EQ(m_sim.State()["reboots"].toInt(), 0);
}

TEST_F(SimHeadsets, RefusesRequestsForNoHeadsetOrTheWholeBus)
{
    // With three headsets, 0 and 4 are just outside the range. "@x" is no number, "@2" has no
    // command, and a second prefix is refused. The reset and other-device commands concern the
    // whole bus and so take no headset.
    for (const char *bad : {"@0 state", "@4 state", "@x unplug", "@2", "@2 reset", "@2 other-plug",
                            "@2 other-unplug", "@2 frobnicate", "@1@2 state"})
        EXPECT_EQ(m_sim.Command(bad).rfind("error: ", 0), 0u) << bad;
    EXPECT_EQ(Enumerate().size(), 3u) << "nothing was done";
}

TEST_F(SimHeadsets, AnswerAtOnceUnlessAskedForFullSpeedTiming)
{
    ASSERT_TRUE(OpenAll());
    // Mean time of ROUNDS exchanges back to back, every one answered.
    auto meanMs = [](hid_device *device) {
        constexpr int kRounds = 20;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRounds; ++i)
            EXPECT_EQ(Exchange(device, i % 2 ? kMcuVersion : kDspVersion1).size(), 64u) << i;
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kRounds;
    };
    ASSERT_EQ(m_sim.Command("@2 set usb-timing full-speed"), "ok");
    const double full = meanMs(m_devices[1]);
    // Two frames make 2 ms; the limit of 1.8 leaves a tenth of slack.
    EXPECT_GE(full, 1.8) << "two 1 ms frames an exchange";
    // Compared with the slow headset's mean rather than a fixed limit, so a slower machine does
    // not upset the check by itself.
    EXPECT_LT(meanMs(m_devices[0]), full) << "the others keep the command line's timing";
    ASSERT_EQ(m_sim.Command("reset"), "ok");
    // Uses the handle opened before the reset, which must still work afterwards.
    EXPECT_LT(meanMs(m_devices[1]), full) << "a reset brings it back";
}

// Not a check: prints the mean GET_VERSION round trip of headset 1 alone and
// of all three at once, each from a thread of its own.
// Run with --gtest_also_run_disabled_tests.
TEST_F(SimHeadsets, DISABLED_RoundTripTimeAloneAndAllAtOnce)
{
    ASSERT_TRUE(OpenAll());
    constexpr int kRounds = 3000;
    auto run = [](hid_device *device, int *failures) {
        // Adds 1 for each exchange without a full reply, as the comparison converts to 0 or 1.
        for (int i = 0; i < kRounds; ++i)
            *failures += Exchange(device, i % 2 ? kMcuVersion : kDspVersion1).size() != 64u;
    };
    // Each thread writes its own counter, so no lock is needed; they are summed after the joins.
    int failures[3] = {};
    auto start = std::chrono::steady_clock::now();
    run(m_devices[0], &failures[0]);
    const double alone = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();

    start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    // Each thread has a device to itself, so no hidapi handle is shared between threads.
    for (std::size_t i = 0; i < m_devices.size(); ++i)
        threads.emplace_back(run, m_devices[i], &failures[i]);
    for (std::thread &t : threads)
        t.join();
    const double together = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    // The factor compares total times for the same number of rounds per headset. With 300000 us
    // alone and 360000 us together this prints 100.0 us, 120.0 us and 1.20x; 1.00x would mean the
    // headsets do not slow each other.
    std::printf("%d round trips: headset 1 alone %.1f us each; three at once %.1f us each per headset (%.2fx)\n",
                kRounds, alone / kRounds, together / kRounds, together / alone);
    EXPECT_EQ(failures[0] + failures[1] + failures[2], 0);
}

} // namespace

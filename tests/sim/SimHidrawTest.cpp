// Runs inside qz7-sim: the simulated headset as plain hidapi (hidraw backend)
// and libudev see it, driven through the control socket.
#include "tests/support/SimControl.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <hidapi/hidapi.h>
#include <libudev.h>

#include <chrono>
#include <cstdio>
#include <poll.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
constexpr unsigned short kVendor = 0x03EB;
constexpr unsigned short kProduct = 0x2402;

// Lays the frame behind the report id and leaves the rest of the 64 bytes zero. The frame must not
// exceed 63 bytes, as the copy does not check.
Bytes Report(unsigned char id, const Bytes &frame)
{
    Bytes r(64, 0);
    r[0] = id;
    std::copy(frame.begin(), frame.end(), r.begin() + 1);
    return r;
}

const Bytes kMcuVersion = Report(2, {0x55, 0x03, 0x00, 0x02, 0x01});

// Wraps one text record of an MCU image in a frame, with LAST as a byte of 0 or 1 before the text.
// For ":00000001FF", 11 characters, the length byte is 11 + 3 = 14, so the report starts 02 55 0E
// 00 2A 01. A record may have up to 58 characters.
Bytes McuLine(const std::string &text, bool last)
{
    Bytes frame = {0x55, static_cast<unsigned char>(text.size() + 3), 0x00, 0x2A, static_cast<unsigned char>(last)};
    frame.insert(frame.end(), text.begin(), text.end());
    return Report(2, frame);
}

// The result of one enumeration: count covers every match, while the other fields describe the
// first match only and stay empty when there is none.
struct Found {
    int count = 0;
    std::string path;
    std::wstring manufacturer, product, serial;
    unsigned short usagePage = 0, usage = 0;
};

// To hidapi a vendor or product of 0 matches any device, which is how a test counts everything on
// the bus.
Found Enumerate(unsigned short vendor, unsigned short product)
{
    Found f;
    hid_device_info *list = hid_enumerate(vendor, product);
    for (hid_device_info *i = list; i; i = i->next) {
        // The increment runs for every entry, but the test holds only for the first, so later
        // matches are counted without overwriting the fields.
        if (f.count++ == 0) {
            f.path = i->path;
            // hidapi leaves a string null when the device gives none, and a std::wstring cannot be
            // built from null.
            f.manufacturer = i->manufacturer_string ? i->manufacturer_string : L"";
            f.product = i->product_string ? i->product_string : L"";
            f.serial = i->serial_number ? i->serial_number : L"";
            f.usagePage = i->usage_page;
            f.usage = i->usage;
        }
    }
    // All strings were copied into f, so the list can go.
    hid_free_enumeration(list);
    return f;
}

// Tests on a single headset with one handle, m_device. After an unplug or reboot a test has to
// call OpenHeadset again, since the old handle does not come back to life.
class SimHidraw : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { hid_init(); }
    static void TearDownTestSuite() { hid_exit(); }

    void SetUp() override
    {
        // When an ASSERT in here fails, the test body is skipped but TearDown runs, which is why
        // that checks each pointer.
        ASSERT_TRUE(SimControl::Available()) << "run inside qz7-sim";
        ASSERT_EQ(m_sim.Command("reset"), "ok");
        // The monitor comes after the reset: only this test's events.
        m_udev = udev_new();
        m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
        ASSERT_NE(m_monitor, nullptr);
        // Set before receiving is enabled, so no event of another subsystem reaches WaitEvent.
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr);
        ASSERT_EQ(udev_monitor_enable_receiving(m_monitor), 0);
    }

    void TearDown() override
    {
        if (m_device)
            hid_close(m_device);
        if (m_monitor)
            udev_monitor_unref(m_monitor);
        if (m_udev)
            udev_unref(m_udev);
    }

    // The devnode of the next hidraw event with ACTION, "" after TIMEOUT_MS.
    std::string WaitEvent(const std::string &action, int timeoutMs = 5000)
    {
        // Fixed once for the whole call, so skipped events do not prolong the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // Also keeps poll from getting a negative time-out, which would block without limit.
            if (left.count() <= 0)
                return "";
            pollfd p{udev_monitor_get_fd(m_monitor), POLLIN, 0};
            // Time-out or interruption; either way the loop goes back to look at the deadline.
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            udev_device *dev = udev_monitor_receive_device(m_monitor);
            if (!dev)
                continue;
            // Copied before the unref, which may free the strings along with dev.
            const std::string got = udev_device_get_action(dev) ? udev_device_get_action(dev) : "";
            const std::string node = udev_device_get_devnode(dev) ? udev_device_get_devnode(dev) : "";
            udev_device_unref(dev);
            // An event with another action is consumed and lost to later calls. A test must
            // therefore wait in the order things happen: waiting for "add" first would swallow the
            // "remove" before it.
            if (got == action)
                return node;
        }
    }

    bool OpenHeadset()
    {
        // The old handle is closed first, and m_device is assigned anew below in every case, so it
        // never keeps a closed handle.
        if (m_device)
            hid_close(m_device);
        // The node is looked up afresh each time, because the headset may have come back under
        // another number.
        const Found f = Enumerate(kVendor, kProduct);
        // Exactly one match is required. With none, or with two, the result is null and the
        // caller's ASSERT stops the test.
        m_device = f.count == 1 ? hid_open_path(f.path.c_str()) : nullptr;
        return m_device != nullptr;
    }

    // One request, one reply of up to 64 bytes (empty on time-out or error).
    Bytes Exchange(const Bytes &request, int timeoutMs = 2000)
    {
        // hid_write reports the bytes written, so a short request is compared with its own size
        // and not with 64.
        if (!m_device || hid_write(m_device, request.data(), request.size()) != static_cast<int>(request.size()))
            return {};
        Bytes reply(64, 0);
        const int n = hid_read_timeout(m_device, reply.data(), reply.size(), timeoutMs);
        // 0 is a time-out and -1 an error; the caller sees an empty reply for both.
        if (n <= 0)
            return {};
        // Trimmed to what arrived, so that a test can tell a short reply from a full one by its
        // size.
        reply.resize(static_cast<std::size_t>(n));
        return reply;
    }

    // START, a record with the marker for 02.03.04, the end-of-file record,
    // END and FINISH, each answered as a good download is.
    void DownloadMarkedImage()
    {
        const std::string marker = ":10000000515A374D020304112233445566778899BB";
        // A reply with no byte 4 gives -1, which no expected status equals.
        auto status = [](const Bytes &reply) { return reply.size() > 4 ? reply[4] : -1; };
        EXPECT_EQ(status(Exchange(Report(2, {0x55, 0x02, 0x00, 0x28}))), 0x00);
        EXPECT_EQ(status(Exchange(McuLine(marker, false))), 0x00);
        EXPECT_EQ(status(Exchange(McuLine(":00000001FF", true))), 0x00);
        // The one step whose good answer is not 0x00.
        EXPECT_EQ(status(Exchange(Report(2, {0x55, 0x02, 0x00, 0x2B}))), 0x69);
        EXPECT_EQ(status(Exchange(Report(2, {0x55, 0x02, 0x00, 0x2F}))), 0x00);
    }

    SimControl m_sim;
    udev *m_udev = nullptr;
    udev_monitor *m_monitor = nullptr;
    hid_device *m_device = nullptr;
};

TEST_F(SimHidraw, EnumeratesAndAnswersOnBothChannels)
{
    const Found f = Enumerate(kVendor, kProduct);
    ASSERT_EQ(f.count, 1);
    EXPECT_EQ(f.path, "/dev/hidraw0");
    EXPECT_EQ(f.usagePage, 0xFF00);
    EXPECT_EQ(f.usage, 1);
    EXPECT_EQ(f.manufacturer, L"Talvo");
    EXPECT_EQ(f.product, L"QZ7 Headset");
    EXPECT_EQ(f.serial, L"QZ7-TEST0001");

    ASSERT_TRUE(OpenHeadset());
    // The node advertises the PTY's device number, so the handle's own
    // string queries resolve too.
    wchar_t serial[32] = L"";
    // Asks through the open handle rather than the enumeration list, so it takes a different way
    // to the same serial.
    EXPECT_EQ(hid_get_serial_number_string(m_device, serial, 32), 0);
    EXPECT_EQ(std::wstring(serial), L"QZ7-TEST0001");

    const Bytes mcu = Exchange(kMcuVersion);
    ASSERT_EQ(mcu.size(), 64u);
    // The third byte counts the bytes after it, here six: 00 00 02 01 01 05. The last three are
    // the version.
    EXPECT_EQ(Bytes(mcu.begin(), mcu.begin() + 9), (Bytes{2, 0x55, 6, 0, 0x00, 0x02, 1, 1, 5}));

    for (unsigned char slot : {1, 2}) {
        const Bytes dsp = Exchange(Report(1, {0x02, 0x01, slot}));
        ASSERT_EQ(dsp.size(), 64u);
        EXPECT_EQ(dsp[0], 1);
        EXPECT_EQ(dsp[1], 0xAA);
        // Byte 3 is what tells a valid slot (0x56) from an invalid one (0xFF) in this reply.
        EXPECT_EQ(dsp[3], slot == 1 ? 0x56 : 0xFF) << "slot 2 is started invalid";
        // The version bytes are compared only for the slot that holds a valid image.
        if (slot == 1) {
            EXPECT_EQ(Bytes(dsp.begin() + 12, dsp.begin() + 16), (Bytes{1, 1, 0, 5}));
        }
    }

    const QJsonObject commands = m_sim.State()["commands"].toObject();
    // The counts start from the reset in SetUp: one MCU request above, and one DSP request for
    // each of the two slots.
    EXPECT_EQ(commands["mcu.version"].toInt(), 1);
    EXPECT_EQ(commands["dsp.version"].toInt(), 2);
}

TEST_F(SimHidraw, FollowsUnplugAndReplugUnderEitherNode)
{
    ASSERT_TRUE(OpenHeadset());
    ASSERT_EQ(m_sim.Command("unplug"), "ok");
    EXPECT_EQ(WaitEvent("remove"), "/dev/hidraw0");
    unsigned char buffer[64];
    // It has to be -1. A result of 0 would only mean that nothing arrived within the second.
    EXPECT_EQ(hid_read_timeout(m_device, buffer, sizeof buffer, 1000), -1) << "the open handle sees the removal";
    EXPECT_EQ(Enumerate(kVendor, kProduct).count, 0);
    EXPECT_FALSE(m_sim.State()["plugged"].toBool());

    ASSERT_EQ(m_sim.Command("plug"), "ok");
    EXPECT_EQ(WaitEvent("add"), "/dev/hidraw0");
    ASSERT_TRUE(OpenHeadset());
    EXPECT_EQ(Exchange(kMcuVersion).size(), 64u);

    ASSERT_EQ(m_sim.Command("unplug"), "ok");
    EXPECT_EQ(WaitEvent("remove"), "/dev/hidraw0");
    // Without a number the headset returned to its former node; with one it takes the node asked
    // for.
    ASSERT_EQ(m_sim.Command("plug 1"), "ok");
    EXPECT_EQ(WaitEvent("add"), "/dev/hidraw1");
    EXPECT_EQ(Enumerate(kVendor, kProduct).path, "/dev/hidraw1");
    ASSERT_TRUE(OpenHeadset());
    EXPECT_EQ(Exchange(kMcuVersion).size(), 64u);
    EXPECT_EQ(m_sim.State()["node"].toString(), "/dev/hidraw1");

    // Asking for the node the headset already has succeeds and changes nothing.
    EXPECT_EQ(m_sim.Command("plug 1"), "ok") << "already there";
    // The headset is plugged at node 1, so a different number is refused.
    EXPECT_EQ(m_sim.Command("plug 0").rfind("error:", 0), 0u);
}

TEST_F(SimHidraw, AnotherDeviceComesAndGoesBeside)
{
    ASSERT_TRUE(OpenHeadset());
    ASSERT_EQ(m_sim.Command("other-plug"), "ok");
    // The number is left to the simulator, so the test goes on with whatever node the event names.
    const std::string otherNode = WaitEvent("add");
    EXPECT_FALSE(otherNode.empty());
    EXPECT_NE(otherNode, "/dev/hidraw0");
    const Found other = Enumerate(0x046D, 0xC52B);
    EXPECT_EQ(other.count, 1);
    EXPECT_EQ(other.path, otherNode);
    EXPECT_EQ(Enumerate(kVendor, kProduct).count, 1);
    // Zeros match every device, so this counts the headset and the other device together.
    EXPECT_EQ(Enumerate(0, 0).count, 2);
    EXPECT_EQ(m_sim.State()["other"].toObject()["node"].toString().toStdString(), otherNode);
    // "/dev/hidraw" is 11 characters long, so what remains is the node number: "/dev/hidraw1"
    // gives "1".
    EXPECT_EQ(m_sim.Command("plug " + otherNode.substr(11)).rfind("error:", 0), 0u) << "taken by the other device";
    hid_device *handle = hid_open_path(otherNode.c_str());
    EXPECT_NE(handle, nullptr) << "its node answers the hidraw ioctls as itself";
    if (handle)
        hid_close(handle);

    ASSERT_EQ(m_sim.Command("other-unplug"), "ok");
    EXPECT_EQ(WaitEvent("remove"), otherNode);
    EXPECT_EQ(Enumerate(0x046D, 0xC52B).count, 0);
    // Goes through the handle opened before the other device came, which shows that it lived
    // through both events.
    EXPECT_EQ(Exchange(kMcuVersion).size(), 64u) << "the headset was not disturbed";

    // The headset can take the number the other device had.
    ASSERT_EQ(m_sim.Command("unplug"), "ok");
    EXPECT_EQ(WaitEvent("remove"), "/dev/hidraw0");
    // This same number was refused above while the other device held it.
    ASSERT_EQ(m_sim.Command("plug " + otherNode.substr(11)), "ok");
    EXPECT_EQ(WaitEvent("add"), otherNode);
    ASSERT_TRUE(OpenHeadset());
    EXPECT_EQ(Exchange(kMcuVersion).size(), 64u);
}

TEST_F(SimHidraw, CarriesEveryByteValueUnchanged)
{
    ASSERT_TRUE(OpenHeadset());
    // Terminal control characters both ways: XON, XOFF, LF, CR, ^C, DEL.
    ASSERT_EQ(m_sim.Command("set dsp1 17.19.10.13"), "ok");
    const Bytes info = Exchange(Report(1, {0x02, 0x01, 0x01}));
    ASSERT_EQ(info.size(), 64u);
    // The four values set above are XON, XOFF, LF and CR; a terminal layer that interpreted them
    // would drop or change some.
    EXPECT_EQ(Bytes(info.begin() + 12, info.begin() + 16), (Bytes{17, 19, 10, 13}));

    // 256 bytes, each value once, so every possible byte passes through the data packets.
    QByteArray image;
    for (int i = 0; i < 256; ++i)
        image.append(static_cast<char>(i));
    // Unsigned bytes are summed, so values from 128 up count as positive. The total is 0 + 1 + ...
    // + 255 = 32640, or 0x7F80.
    std::uint32_t sum = 0;
    for (unsigned char c : image)
        sum += c;
    // The at() throws on an empty reply, which fails the test instead of reading past the end.
    ASSERT_EQ(Exchange(Report(1, {0x28, 0x01, 0x02})).at(1), 0xAA);
    // 61 is what a 64-byte report leaves after the id, 0x2A and the length byte. The 256 bytes go
    // out as four packets of 61 and a last one of 12, at offset 244.
    for (int at = 0; at < image.size(); at += 61) {
        const int n = std::min<int>(61, image.size() - at);
        Bytes frame = {0x2A, static_cast<unsigned char>(n)};
        frame.insert(frame.end(), image.begin() + at, image.begin() + at + n);
        const Bytes reply = Exchange(Report(1, frame));
        ASSERT_EQ(reply.size(), 64u);
        EXPECT_EQ(reply[1], 0xAA) << "packet at " << at;
    }
    // The length 8 covers the sum, low byte first (80 7F 00 00), and the version 03 7F 0A 11. The
    // two upper sum bytes can be fixed zeros because 32640 fits in 16 bits.
    const Bytes end = Exchange(Report(1, {0x2B, 0x08, static_cast<unsigned char>(sum), static_cast<unsigned char>(sum >> 8),
                                          0, 0, 0x03, 0x7F, 0x0A, 0x11}));
    ASSERT_EQ(end.size(), 64u);
    EXPECT_EQ(end[1], 0xAA);
    // The list counts slots from 0, so the image sent to slot 2 is entry 1.
    const QJsonObject slot = m_sim.State()["dsp"].toArray()[1].toObject();
    EXPECT_EQ(slot["sha256"].toString(), QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
    // 7F, 0A and 11 read back in decimal as 127, 10 and 17; single digits are padded to two.
    EXPECT_EQ(slot["version"].toString(), "03.127.10.17");
}

TEST_F(SimHidraw, SettingsAndFaultsFromTheControlChannel)
{
    ASSERT_TRUE(OpenHeadset());
    ASSERT_EQ(m_sim.Command("set mcu 02.03.04"), "ok");
    Bytes reply = Exchange(kMcuVersion);
    ASSERT_EQ(reply.size(), 64u);
    EXPECT_EQ(Bytes(reply.begin() + 6, reply.begin() + 9), (Bytes{2, 3, 4}));

    ASSERT_EQ(m_sim.Command("fault noreply@mcu:version"), "ok");
    // A passing run waits the whole time-out here, so it is kept to 300 ms.
    EXPECT_TRUE(Exchange(kMcuVersion, 300).empty());
    EXPECT_EQ(Exchange(kMcuVersion).size(), 64u) << "the fault fired once";
    ASSERT_EQ(m_sim.Command("fault short@mcu:version"), "ok");
    // The reply arrives cut to four bytes, and Exchange hands it over at that length.
    EXPECT_EQ(Exchange(kMcuVersion).size(), 4u);

    const QJsonArray faults = m_sim.State()["faults"].toArray();
    // Faults that have fired stay listed, marked as fired, until clear-faults removes them.
    ASSERT_EQ(faults.size(), 2);
    EXPECT_TRUE(faults[0].toObject()["fired"].toBool());

    // The value contains a space, so everything after the name has to be taken as the value.
    ASSERT_EQ(m_sim.Command("set model QZ7 Pro"), "ok");
    EXPECT_EQ(m_sim.State()["model"].toString(), "QZ7 Pro");
    ASSERT_EQ(m_sim.Command("set serial QZ7-NEW"), "ok");
    EXPECT_EQ(Enumerate(kVendor, kProduct).serial, L"QZ7-NEW") << "the USB serial follows";
    ASSERT_EQ(m_sim.Command("clear-faults"), "ok");
    EXPECT_TRUE(m_sim.State()["faults"].toArray().isEmpty());

    // Among these are an unknown command, a node out of range or not a number, a version with two
    // parts instead of three, a third DSP slot, a delay in words, a surplus argument and an empty
    // line. Each must get an error reply rather than silence.
    for (const char *bad : {"frobnicate", "plug 99", "plug x", "set mcu 1.2", "set dsp3 01.01.00.05",
                            "set reboot-ms soon", "fault nak@dsp:serial", "state now", ""})
        EXPECT_EQ(m_sim.Command(bad).rfind("error: ", 0), 0u) << bad;
}

TEST_F(SimHidraw, RebootsAfterAFinishedMcuDownload)
{
    ASSERT_EQ(m_sim.Command("set reboot-ms 200"), "ok");
    ASSERT_TRUE(OpenHeadset());
    DownloadMarkedImage();

    EXPECT_EQ(WaitEvent("remove"), "/dev/hidraw0");
    EXPECT_EQ(WaitEvent("add"), "/dev/hidraw0");
    ASSERT_TRUE(OpenHeadset());
    const Bytes reply = Exchange(kMcuVersion);
    ASSERT_EQ(reply.size(), 64u);
    // The new version comes from the digits 020304 in the marker record.
    EXPECT_EQ(Bytes(reply.begin() + 6, reply.begin() + 9), (Bytes{2, 3, 4}));

    const QJsonObject state = m_sim.State();
    EXPECT_EQ(state["mcu"].toString(), "02.03.04");
    EXPECT_EQ(state["reboots"].toInt(), 1);
    // The marker record and the end-of-file record.
    EXPECT_EQ(state["mcu_image"].toObject()["lines"].toInt(), 2);
}

TEST_F(SimHidraw, NoReturnKeepsTheRebootedHeadsetAwayUntilPlugged)
{
    ASSERT_EQ(m_sim.Command("set reboot-ms 100"), "ok");
    ASSERT_EQ(m_sim.Command("fault noreturn"), "ok");
    ASSERT_TRUE(OpenHeadset());
    DownloadMarkedImage();
    EXPECT_EQ(WaitEvent("remove"), "/dev/hidraw0");
    // Five times the reboot delay, so a headset that did return would be noticed.
    EXPECT_EQ(WaitEvent("add", 500), "");
    EXPECT_FALSE(m_sim.State()["plugged"].toBool());

    // Only an explicit plug ends the absence; the stored image is then the one that runs.
    ASSERT_EQ(m_sim.Command("plug"), "ok");
    EXPECT_EQ(WaitEvent("add"), "/dev/hidraw0");
    EXPECT_EQ(m_sim.State()["mcu"].toString(), "02.03.04") << "the new image runs once it has power";
}

TEST_F(SimHidraw, TakesAShortWriteAsOneReport)
{
    ASSERT_TRUE(OpenHeadset());
    // Six bytes, without the zero padding that Report adds.
    const Bytes shortRequest = {2, 0x55, 0x03, 0x00, 0x02, 0x01};
    const Bytes reply = Exchange(shortRequest);
    ASSERT_EQ(reply.size(), 64u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 9), (Bytes{2, 0x55, 6, 0, 0x00, 0x02, 1, 1, 5}));
    // Had the simulator waited for 64 bytes, it would have taken the start of this request as the
    // rest of the last one.
    EXPECT_EQ(Exchange(kMcuVersion).size(), 64u) << "framing is intact afterwards";
}

// Not a check: prints the mean round trip of GET_VERSION through hidapi.
// Run with --gtest_also_run_disabled_tests.
TEST_F(SimHidraw, DISABLED_RoundTripTime)
{
    ASSERT_TRUE(OpenHeadset());
    constexpr int kRounds = 5000;
    int failures = 0;
    const auto start = std::chrono::steady_clock::now();
    // Alternates between the two channels. A failed exchange adds 1 and also its time-out, so the
    // mean is meaningful only with no failures.
    for (int i = 0; i < kRounds; ++i)
        failures += Exchange(i % 2 ? kMcuVersion : Report(1, {0x02, 0x01, 0x01})).size() != 64u;
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d GET_VERSION round trips: mean %.1f us, %d failed\n", kRounds, us / kRounds, failures);
    EXPECT_EQ(failures, 0);
}

} // namespace

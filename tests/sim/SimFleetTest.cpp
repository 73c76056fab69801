// Runs inside qz7-sim --headsets 24 --serial QZ7-FLEET: the most headsets
// the simulator emulates, eight on ports of the root hub and two hubs of
// eight, as plain hidapi and libudev see them.
#include "sim/SimConfig.h"
#include "tests/support/SimControl.h"

#include <gtest/gtest.h>
#include <hidapi/hidapi.h>
#include <libudev.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
constexpr int kHeadsets = static_cast<int>(SimConfig::kMaxHeadsets);

const Bytes kMcuVersion = [] {
    Bytes r(64, 0);
    const Bytes frame = {2, 0x55, 0x03, 0x00, 0x02, 0x01};
    std::copy(frame.begin(), frame.end(), r.begin());
    return r;
}();

// What headset INDEX starts as, from the same command line.
HeadsetSettings Expected(unsigned index)
{
    SimConfig config;
    std::string error;
    EXPECT_TRUE(SimConfig::Parse({"--headsets", std::to_string(kHeadsets), "--serial", "QZ7-FLEET", "--", "p"}, &config,
                                 &error))
        << error;
    return config.HeadsetAt(index);
}

std::string Narrow(const wchar_t *text)
{
    std::string out;
    for (; text && *text; ++text)
        out += static_cast<char>(*text);
    return out;
}

std::string Node(int index)
{
    return "/dev/hidraw" + std::to_string(index);
}

class SimFleet : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { hid_init(); }
    static void TearDownTestSuite() { hid_exit(); }
    void SetUp() override
    {
        ASSERT_TRUE(SimControl::Available()) << "run inside qz7-sim --headsets " << kHeadsets;
        ASSERT_EQ(m_sim.Command("reset"), "ok");
    }

    SimControl m_sim;
};

TEST_F(SimFleet, EveryHeadsetOnItsNodeAndPortAnswersAtOnce)
{
    // hidapi: a node for each, with its headset's serial.
    std::map<std::string, std::string> listed;
    hid_device_info *list = hid_enumerate(0x03EB, 0x2402);
    for (hid_device_info *i = list; i; i = i->next)
        listed[i->path] = Narrow(i->serial_number);
    hid_free_enumeration(list);
    std::map<std::string, std::string> expected;
    for (int k = 0; k < kHeadsets; ++k)
        expected[Node(k)] = Expected(static_cast<unsigned>(k)).serial;
    EXPECT_EQ(listed, expected);

    // libudev: each on a USB device of its own; 9 to 16 behind the hub in
    // port 10 of the root hub, 17 to 24 behind the one in port 11, and so
    // on. The bus is this simulator's USB controller's (another simulator
    // running at once has another).
    udev *u = udev_new();
    std::set<std::string> ports;
    std::string bus;
    for (int k = 0; k < kHeadsets; ++k) {
        udev_device *hidraw = udev_device_new_from_subsystem_sysname(u, "hidraw", ("hidraw" + std::to_string(k)).c_str());
        ASSERT_NE(hidraw, nullptr) << k;
        udev_device *usb = udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_device");
        ASSERT_NE(usb, nullptr) << k;
        const std::string port = udev_device_get_sysname(usb);
        ports.insert(port);
        const char *busnum = udev_device_get_sysattr_value(usb, "busnum");
        ASSERT_NE(busnum, nullptr) << k;
        if (bus.empty())
            bus = busnum;
        EXPECT_EQ(busnum, bus) << k << ": every headset on one bus";
        if (k >= 8) {
            EXPECT_EQ(port, bus + "-" + std::to_string(10 + (k - 8) / 8) + "." + std::to_string((k - 8) % 8 + 1));
        }
        const char *serial = udev_device_get_sysattr_value(usb, "serial");
        EXPECT_EQ(std::string(serial ? serial : ""), expected[Node(k)]);
        udev_device_unref(hidraw);
    }
    udev_unref(u);
    EXPECT_EQ(ports.size(), static_cast<std::size_t>(kHeadsets));
    EXPECT_EQ(ports.count(bus + "-2"), 0u) << "the other device's port";

    // A request to every headset before any answer is read: each answers
    // its own version.
    std::vector<hid_device *> devices;
    for (int k = 0; k < kHeadsets; ++k) {
        devices.push_back(hid_open_path(Node(k).c_str()));
        ASSERT_NE(devices.back(), nullptr) << Node(k);
    }
    for (hid_device *device : devices)
        ASSERT_EQ(hid_write(device, kMcuVersion.data(), kMcuVersion.size()), 64);
    for (int k = 0; k < kHeadsets; ++k) {
        Bytes reply(64, 0);
        ASSERT_EQ(hid_read_timeout(devices[static_cast<std::size_t>(k)], reply.data(), reply.size(), 2000), 64) << k;
        const auto mcu = Expected(static_cast<unsigned>(k)).mcu;
        EXPECT_EQ(Bytes(reply.begin() + 6, reply.begin() + 9), Bytes(mcu.begin(), mcu.end())) << Node(k);
    }
    for (hid_device *device : devices)
        hid_close(device);
}

TEST_F(SimFleet, TheControlSocketReachesEveryHeadset)
{
    for (int k = 1; k <= kHeadsets; ++k) {
        const std::string reply = m_sim.Command("@" + std::to_string(k) + " state");
        ASSERT_EQ(reply.rfind("ok {", 0), 0u) << reply;
        EXPECT_NE(reply.find("\"node\":\"" + Node(k - 1) + "\""), std::string::npos) << reply;
        EXPECT_NE(reply.find("\"serial\":\"QZ7-FLEET-" + std::to_string(k) + "\""), std::string::npos) << reply;
    }
    for (const std::string bad : {"@" + std::to_string(kHeadsets + 1) + " state", std::string("@0 state"),
                                  std::string("@160 state")})
        EXPECT_EQ(m_sim.Command(bad).rfind("error: ", 0), 0u) << bad;

    // The last one behind the last hub leaves and comes back on its own node.
    const std::string last = "@" + std::to_string(kHeadsets);
    ASSERT_EQ(m_sim.Command(last + " unplug"), "ok");
    EXPECT_NE(m_sim.Command(last + " state").find("\"plugged\":false"), std::string::npos);
    ASSERT_EQ(m_sim.Command(last + " plug"), "ok");
    hid_device *device = hid_open_path(Node(kHeadsets - 1).c_str());
    ASSERT_NE(device, nullptr);
    Bytes reply(64, 0);
    ASSERT_EQ(hid_write(device, kMcuVersion.data(), kMcuVersion.size()), 64);
    EXPECT_EQ(hid_read_timeout(device, reply.data(), reply.size(), 2000), 64);
    hid_close(device);
}

} // namespace

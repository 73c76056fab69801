// Runs inside qz7-sim --headsets 2 --usb-timing full-speed: the headsets'
// pace as plain hidapi sees it. Only lower bounds and order are checked: a
// loaded machine can always make an exchange slower, never faster than the
// frames allow.
#include "tests/support/SimControl.h"

#include <gtest/gtest.h>
#include <hidapi/hidapi.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

Bytes Report(unsigned char id, const Bytes &frame)
{
    Bytes r(64, 0);
    r[0] = id;
    std::copy(frame.begin(), frame.end(), r.begin() + 1);
    return r;
}

const Bytes kMcuVersion = Report(2, {0x55, 0x03, 0x00, 0x02, 0x01});
const Bytes kDspVersion1 = Report(1, {0x02, 0x01, 0x01});

class SimTiming : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { hid_init(); }
    static void TearDownTestSuite() { hid_exit(); }

    void SetUp() override
    {
        ASSERT_TRUE(SimControl::Available()) << "run inside qz7-sim --headsets 2 --usb-timing full-speed";
        ASSERT_EQ(m_sim.Command("reset"), "ok");
        for (const char *node : {"/dev/hidraw0", "/dev/hidraw1"}) {
            m_devices.push_back(hid_open_path(node));
            ASSERT_NE(m_devices.back(), nullptr) << node;
        }
    }
    void TearDown() override
    {
        for (hid_device *device : m_devices) {
            if (device)
                hid_close(device);
        }
    }

    struct Times {
        double shortestMs = 1e9;
        double meanMs = 0;
    };
    // ROUNDS exchanges back to back with headset INDEX, every one answered.
    Times BackToBack(std::size_t index, int rounds = 25)
    {
        Times t;
        const auto start = Clock::now();
        for (int i = 0; i < rounds; ++i) {
            const auto sent = Clock::now();
            const Bytes &request = i % 2 ? kMcuVersion : kDspVersion1;
            Bytes reply(64, 0);
            EXPECT_EQ(hid_write(m_devices[index], request.data(), request.size()), 64);
            EXPECT_EQ(hid_read_timeout(m_devices[index], reply.data(), reply.size(), 2000), 64) << i;
            t.shortestMs = std::min(t.shortestMs, std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        }
        t.meanMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / rounds;
        return t;
    }

    SimControl m_sim;
    std::vector<hid_device *> m_devices;
};

TEST_F(SimTiming, AnExchangeTakesTwoFramesAtFullSpeed)
{
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const Times t = BackToBack(i);
        // More than a frame each (the report waits for the next frame, the
        // answer for the one after), two frames each back to back.
        EXPECT_GT(t.shortestMs, 1.0);
        EXPECT_GE(t.meanMs, 1.8);
    }
}

TEST_F(SimTiming, TheHeadsetsOwnTimeAndSpeedAreItsOwn)
{
    // 2.5 ms to answer: the answer leaves at the third frame after the
    // report's; back to back, four frames an exchange.
    ASSERT_EQ(m_sim.Command("@2 set reply-us 2500"), "ok");
    const Times slow = BackToBack(1, 10);
    EXPECT_GT(slow.shortestMs, 3.0);
    EXPECT_GE(slow.meanMs, 3.6);
    EXPECT_GT(BackToBack(0, 10).shortestMs, 1.0) << "headset 1 keeps its own";

    // Fast on request: quicker than the frames allow.
    ASSERT_EQ(m_sim.Command("@2 set reply-us 0"), "ok");
    ASSERT_EQ(m_sim.Command("@2 set usb-timing fast"), "ok");
    const Times fast = BackToBack(1);
    const Times full = BackToBack(0);
    EXPECT_LT(fast.meanMs, full.meanMs);
    EXPECT_GE(full.meanMs, 1.8);

    for (const char *bad : {"@2 set usb-timing slow", "@2 set usb-timing", "@2 set reply-us -1", "@2 set reply-us 1ms",
                            "@3 set usb-timing fast"})
        EXPECT_EQ(m_sim.Command(bad).rfind("error: ", 0), 0u) << bad;

    // A reset brings back the command line's timing.
    ASSERT_EQ(m_sim.Command("reset"), "ok");
    EXPECT_GE(BackToBack(1).meanMs, 1.8);
}

} // namespace

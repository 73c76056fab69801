/*
 * Checks how the simulator's command line becomes a SimConfig, and how one parsed config is spread
 * over several headsets. Parse takes the arguments without the simulator's own name, fills the
 * config from the options before "--" and keeps the rest as the program to run. The free-bytes
 * seed needs a second call after Parse, because the environment counts when the option is absent.
 * HeadsetAt and StateOutAt then derive each headset's settings from the same config by a
 * zero-based index, with LowerVersion keeping their versions apart.
 */
#include "sim/SimConfig.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

TEST(SimConfig, DefaultsDescribeTheShippedHeadset)
{
    SimConfig config;
    std::string error;
    // The shortest command line that passes: no options, the separator and a program with its
    // argument. Every value checked below is therefore a default.
    ASSERT_TRUE(SimConfig::Parse({"--", "prog", "arg"}, &config, &error)) << error;
    EXPECT_EQ(config.headset.model, "QZ7");
    // Checked for presence, not for its text, so the default serial can change without touching
    // this test.
    EXPECT_FALSE(config.headset.serial.empty());
    EXPECT_EQ(config.headset.mcu, (std::array<std::uint8_t, 3>{1, 1, 5}));
    for (const auto &slot : config.headset.dsp) {
        EXPECT_TRUE(slot.valid);
        EXPECT_EQ(slot.version, (std::array<std::uint8_t, 4>{1, 1, 0, 5}));
    }
    EXPECT_EQ(config.rebootMs, 3000u);
    EXPECT_EQ(config.headsets, 1u);
    EXPECT_EQ(config.timing.speed, ReportPump::Speed::Fast) << "today's pace unless asked";
    EXPECT_EQ(config.timing.replyUs, 0u);
    EXPECT_FALSE(config.quiet);
    EXPECT_TRUE(config.stateOut.empty());
    EXPECT_EQ(config.program, (Args{"prog", "arg"}));
}

TEST(SimConfig, TakesEveryOptionInBothSpellings)
{
    SimConfig config;
    std::string error;
    ASSERT_TRUE(SimConfig::Parse({"--model", "QZ7 Pro", "--serial=S-1", "--mcu", "2.3.4", "--dsp1=invalid",
                                  "--dsp2", "01.02.03.255", "--reboot-ms", "50", "--fault", "nak@dsp:data#5",
                                  "--fault=silent", "--state-out", "/tmp/x.json", "--quiet", "--usb-timing",
                                  "full-speed", "--reply-us=250", "--headsets", "16", "--free-bytes", "4294967295", "--", "prog",
                                  "--model", "x"},
                                 &config, &error))
        << error;
    EXPECT_EQ(config.headset.model, "QZ7 Pro");
    EXPECT_EQ(config.headset.serial, "S-1");
    EXPECT_EQ(config.headset.mcu, (std::array<std::uint8_t, 3>{2, 3, 4}));
    EXPECT_FALSE(config.headset.dsp[0].valid);
    EXPECT_EQ(config.headset.dsp[1].version, (std::array<std::uint8_t, 4>{1, 2, 3, 255}));
    EXPECT_EQ(config.rebootMs, 50u);
    // --fault adds up instead of overwriting: both faults are kept, in the order given.
    ASSERT_EQ(config.faults.size(), 2u);
    EXPECT_EQ(config.faults[0].text, "nak@dsp:data#5");
    EXPECT_EQ(config.stateOut, "/tmp/x.json");
    EXPECT_TRUE(config.quiet);
    EXPECT_EQ(config.timing.speed, ReportPump::Speed::FullSpeed);
    EXPECT_EQ(config.timing.replyUs, 250u);
    EXPECT_EQ(config.headsets, 16u);
    EXPECT_EQ(config.freeBytes, 4294967295u);
    EXPECT_TRUE(config.freeBytesGiven);
    EXPECT_EQ(config.program, (Args{"prog", "--model", "x"})) << "everything after -- belongs to PROGRAM";

    ASSERT_TRUE(SimConfig::Parse({"--usb-timing=fast", "--", "p"}, &config, &error)) << error;
    EXPECT_EQ(config.timing.speed, ReportPump::Speed::Fast);
}

TEST(SimConfig, RejectsUnusableCommandLines)
{
    // The first four rows lack the separator, the program or both. Several others sit one step
    // past a limit: 256 in a version, 25 headsets, 4294967296 for a 32-bit seed. The serial limit
    // includes the suffix added for several headsets: 60 characters fail alone, 58 fail with "-2"
    // and 57 fail with "-10", each making 60.
    const std::vector<Args> bad = {
        {},
        {"prog"},
        {"--"},
        {"--quiet"},
        {"--mcu", "1.1", "--", "p"},
        {"--mcu", "1.1.256", "--", "p"},
        {"--mcu", "1.1.5.", "--", "p"},
        {"--mcu", "a.b.c", "--", "p"},
        {"--dsp1", "1.1.0", "--", "p"},
        {"--dsp2", "valid", "--", "p"},
        {"--reboot-ms", "-1", "--", "p"},
        {"--reboot-ms", "", "--", "p"},
        {"--fault", "nak@dsp:serial", "--", "p"},
        {"--serial", std::string(60, 'x'), "--", "p"},
        {"--state-out=", "--", "p"},
        {"--frobnicate", "--", "p"},
        {"--model"},
        {"--headsets", "0", "--", "p"},
        {"--headsets", "25", "--", "p"},
        {"--usb-timing", "slow", "--", "p"},
        {"--usb-timing", "Full-Speed", "--", "p"},
        {"--usb-timing=", "--", "p"},
        {"--reply-us", "-5", "--", "p"},
        {"--reply-us", "1.5", "--", "p"},
        {"--reply-us"},
        {"--headsets", "two", "--", "p"},
        {"--free-bytes", "4294967296", "--", "p"},
        {"--free-bytes", "-1", "--", "p"},
        {"--free-bytes=", "--", "p"},
        {"--free-bytes", "0x10", "--", "p"},
        {"--headsets", "2", "--serial", std::string(58, 'x'), "--", "p"},
        {"--headsets", "10", "--serial", std::string(57, 'x'), "--", "p"}, // no room for "-10"
    };
    // A fresh config and error for each row, so a message left by one row cannot satisfy the check
    // of the next.
    for (const Args &args : bad) {
        SimConfig config;
        std::string error;
        EXPECT_FALSE(SimConfig::Parse(args, &config, &error)) << (args.empty() ? "(none)" : args[0]);
        EXPECT_FALSE(error.empty());
    }
}

// The seed of the free bytes: --free-bytes, else $QZ7_SIM_FREE_BYTES, else 0.
TEST(SimConfig, FreeBytesSeedFromTheOptionOrTheEnvironment)
{
    // Here ok and seed describe the environment step, not Parse, which must succeed in every row,
    // even with "seven" in the environment. The row with "--free-bytes 0" shows that a given 0
    // beats 12345, so a zero seed alone cannot mean that the option was absent. With the option
    // given, an unreadable variable does no harm.
    struct Case {
        const char *environment; // null: unset
        Args args;
        bool ok;
        std::uint32_t seed;
    } cases[] = {
        {nullptr, {"--", "p"}, true, 0},
        {"", {"--", "p"}, true, 0},
        {"12345", {"--", "p"}, true, 12345},
        {"12345", {"--free-bytes", "0", "--", "p"}, true, 0},
        {"7", {"--free-bytes=9", "--", "p"}, true, 9},
        {"seven", {"--", "p"}, false, 0},
        {"seven", {"--free-bytes", "3", "--", "p"}, true, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.environment ? c.environment : "(unset)");
        // Each row replaces what the one before left in the process environment. Unset and empty
        // are separate cases, though both end in seed 0.
        if (c.environment)
            ::setenv("QZ7_SIM_FREE_BYTES", c.environment, 1);
        else
            ::unsetenv("QZ7_SIM_FREE_BYTES");
        SimConfig config;
        std::string error;
        ASSERT_TRUE(SimConfig::Parse(c.args, &config, &error)) << error;
        EXPECT_EQ(config.TakeFreeBytesFromEnvironment(&error), c.ok) << error;
        if (c.ok)
            EXPECT_EQ(config.freeBytes, c.seed);
        else
            EXPECT_NE(error.find("QZ7_SIM_FREE_BYTES"), std::string::npos) << error;
    }
    ::unsetenv("QZ7_SIM_FREE_BYTES");
}

TEST(SimConfig, SeveralHeadsetsDifferInSerialAndEveryVersion)
{
    SimConfig config;
    std::string error;
    ASSERT_TRUE(SimConfig::Parse({"--headsets", "3", "--serial", "S", "--mcu", "01.01.05", "--dsp1", "01.01.00.01",
                                  "--dsp2", "invalid", "--state-out", "/tmp/x.json", "--", "p"},
                                 &config, &error))
        << error;
    EXPECT_EQ(config.headsets, 3u);
    struct Row {
        std::string serial;
        std::array<std::uint8_t, 3> mcu;
        std::array<std::uint8_t, 4> dsp1;
        std::string stateOut;
    };
    const Row rows[] = {
        {"S-1", {1, 1, 5}, {1, 1, 0, 1}, "/tmp/x.json"},
        {"S-2", {1, 1, 4}, {1, 1, 0, 0}, "/tmp/x.json.2"},
        {"S-3", {1, 1, 3}, {1, 0, 255, 255}, "/tmp/x.json.3"}, // borrows from the numbers before
    };
    for (unsigned i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const HeadsetSettings h = config.HeadsetAt(i);
        EXPECT_EQ(h.serial, rows[i].serial);
        EXPECT_EQ(h.mcu, rows[i].mcu);
        EXPECT_TRUE(h.dsp[0].valid);
        EXPECT_EQ(h.dsp[0].version, rows[i].dsp1);
        EXPECT_FALSE(h.dsp[1].valid) << "an empty slot stays empty";
        EXPECT_EQ(h.model, "QZ7");
        // The first headset keeps the path as given and later ones append their one-based number,
        // so no two write to the same path.
        EXPECT_EQ(config.StateOutAt(i), rows[i].stateOut);
    }

    // One headset is the headset given, serial and all.
    ASSERT_TRUE(SimConfig::Parse({"--serial", "S", "--state-out", "/tmp/x.json", "--", "p"}, &config, &error));
    // The same config held three headsets a moment ago, so this also shows that Parse starts again
    // from the defaults.
    EXPECT_EQ(config.headsets, 1u);
    EXPECT_EQ(config.HeadsetAt(0).serial, "S");
    EXPECT_EQ(config.StateOutAt(0), "/tmp/x.json");

    // Too low a version is raised instead; no two headsets ever share one.
    std::vector<std::array<std::uint8_t, 3>> seen;
    for (unsigned by = 0; by < SimConfig::kMaxHeadsets; ++by) {
        // Made anew each round, since LowerVersion changes the array in place.
        std::array<std::uint8_t, 3> v{0, 0, 2};
        SimConfig::LowerVersion(v.data(), v.size(), by);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), v), 0) << by;
        seen.push_back(v);
    }
    // Steps 0 to 2 reach 0.0.2, 0.0.1 and 0.0.0. Step 3 would fall below zero, so it goes up from
    // the start instead: 2 + 3 = 5, clear of the values already used.
    EXPECT_EQ(seen[3], (std::array<std::uint8_t, 3>{0, 0, 5}));
}

// Two digits are a minimum width: 5 becomes "05" while 255 keeps its three. The length argument
// lets one function serve both the four-number and the three-number versions.
TEST(SimConfig, FormatsVersionsWithTwoDigits)
{
    const std::uint8_t dsp[4] = {1, 1, 0, 5};
    const std::uint8_t mcu[3] = {10, 255, 0};
    EXPECT_EQ(SimConfig::FormatVersion(dsp, 4), "01.01.00.05");
    EXPECT_EQ(SimConfig::FormatVersion(mcu, 3), "10.255.00");
}

} // namespace

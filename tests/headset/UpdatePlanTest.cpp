// The update decision and the check after an install, as plain values: a
// table of readings against a release, without window, device or simulator.
#include "headset/UpdatePlan.h"

#include <gtest/gtest.h>

namespace {

// "01.02.03" or "01.02.00.03" or "invalid" as the headset would report it.
McuVersion Mcu(int a, int b, int c)
{
    return McuVersion{{std::uint8_t(a), std::uint8_t(b), std::uint8_t(c)}};
}

DspImageInfo Dsp(int a, int b, int c, int d)
{
    DspImageInfo info;
    info.bytes[0] = DspImageInfo::kValidMark;
    info.bytes[9] = std::uint8_t(a), info.bytes[10] = std::uint8_t(b), info.bytes[11] = std::uint8_t(c),
    info.bytes[12] = std::uint8_t(d);
    return info;
}

DspImageInfo Invalid()
{
    DspImageInfo info = Dsp(9, 9, 9, 9); // a version, but no valid mark
    info.bytes[0] = 'X';
    return info;
}

HeadsetInfo Reading(McuVersion mcu, DspImageInfo slot1, DspImageInfo slot2)
{
    HeadsetInfo info;
    info.mcuVersion = mcu;
    info.dspImage[0] = slot1;
    info.dspImage[1] = slot2;
    return info;
}

// The embedded release: MCU 01.01.06, DSP 01.01.00.06.
ReleaseManifest Release(std::uint32_t mcu = 0x010106, std::uint32_t dsp = 0x01010006)
{
    ReleaseManifest release;
    release.m_nNewMcuVersion = mcu;
    release.m_nNewDspVersion = dsp;
    return release;
}

struct DecideCase
{
    const char *name;
    HeadsetInfo info;
    ReleaseManifest release;
    int replaceDigit;
    bool dsp, mcu;
    int slot;
    const char *shown;
};

class Decisions : public ::testing::TestWithParam<DecideCase>
{
};

TEST_P(Decisions, FollowTheReadingAndTheRelease)
{
    const DecideCase &c = GetParam();
    const UpdatePlan plan = UpdatePlan::Decide(c.info, c.release, c.replaceDigit);
    EXPECT_EQ(plan.updateDsp, c.dsp);
    EXPECT_EQ(plan.updateMcu, c.mcu);
    EXPECT_EQ(plan.Due(), c.dsp || c.mcu);
    EXPECT_EQ(plan.replaceSlot, c.slot);
    EXPECT_EQ(plan.shownDspVersion, QString::fromLatin1(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Decisions,
    ::testing::Values(
        // Equal slots, release newer: slot 2 on the tie, slot 1 shown.
        DecideCase{"tie_replaces_slot_2", Reading(Mcu(1, 1, 5), Dsp(1, 1, 0, 5), Dsp(1, 1, 0, 5)), Release(), 0, true,
                   true, 2, "01.01.05"},
        DecideCase{"older_slot_1_replaced", Reading(Mcu(1, 1, 6), Dsp(1, 1, 0, 4), Dsp(1, 1, 0, 5)), Release(), 0,
                   true, false, 1, "01.01.05"},
        // An invalid slot weighs 0: it is the one replaced; the DSP is
        // compared with the valid one only, whatever the invalid one says.
        DecideCase{"invalid_slot_1", Reading(Mcu(1, 1, 5), Invalid(), Dsp(1, 1, 0, 6)), Release(), 0, false, true, 1,
                   "01.01.06"},
        DecideCase{"invalid_slot_2_shows_slot_1", Reading(Mcu(1, 1, 6), Dsp(1, 1, 0, 5), Invalid()), Release(), 0,
                   true, false, 2, "01.01.05"},
        DecideCase{"both_invalid", Reading(Mcu(1, 1, 6), Invalid(), Invalid()), Release(), 0, true, false, 2,
                   "Invalid Image"},
        // Never a downgrade, and nothing for an equal release.
        DecideCase{"mcu_newer_than_release", Reading(Mcu(1, 2, 0), Dsp(1, 1, 0, 6), Dsp(1, 1, 0, 6)), Release(), 0,
                   false, false, 2, "01.01.06"},
        DecideCase{"all_equal", Reading(Mcu(1, 1, 6), Dsp(1, 1, 0, 6), Dsp(1, 1, 0, 5)), Release(), 0, false, false,
                   2, "01.01.06"},
        // The third DSP slot counts though it is not shown.
        DecideCase{"dsp_third_slot_newer", Reading(Mcu(1, 1, 6), Dsp(1, 1, 1, 5), Dsp(1, 1, 0, 5)), Release(), 0,
                   false, false, 2, "01.01.05"},
        // Slots weigh in order: 02.00.00 is newer than 01.255.255.
        DecideCase{"mcu_slots_weigh_in_order", Reading(Mcu(1, 255, 255), Dsp(1, 1, 0, 6), Dsp(1, 1, 0, 6)),
                   Release(0x020000), 0, false, true, 2, "01.01.06"},
        // A release without MCU= or DSP= never updates that processor.
        DecideCase{"release_without_versions", Reading(Mcu(0, 0, 0), Invalid(), Invalid()), Release(0, 0), 0, false,
                   false, 2, "Invalid Image"},
        // A slot the manifest names is taken as named; any number but 1
        // shows slot 1's image.
        DecideCase{"manifest_names_slot_1", Reading(Mcu(1, 1, 5), Dsp(1, 1, 0, 4), Dsp(1, 1, 0, 5)), Release(), 1,
                   true, true, 1, "01.01.05"},
        DecideCase{"manifest_names_slot_2", Reading(Mcu(1, 1, 5), Dsp(1, 1, 0, 4), Dsp(1, 1, 0, 5)), Release(), 2,
                   true, true, 2, "01.01.04"},
        DecideCase{"manifest_names_slot_7", Reading(Mcu(1, 1, 5), Dsp(1, 1, 0, 4), Dsp(1, 1, 0, 5)), Release(), 7,
                   true, true, 7, "01.01.04"}),
    [](const ::testing::TestParamInfo<DecideCase> &info) { return std::string(info.param.name); });

struct VerifyCase
{
    const char *name;
    bool dsp, mcu;  // what the install sent
    int slot;       // where the DSP image went
    HeadsetInfo after;
    UpdatePlan::Verdict verdict;
};

class Verdicts : public ::testing::TestWithParam<VerifyCase>
{
};

TEST_P(Verdicts, JudgeTheReadingAfterTheInstall)
{
    const VerifyCase &c = GetParam();
    UpdatePlan plan;
    plan.updateDsp = c.dsp;
    plan.updateMcu = c.mcu;
    plan.replaceSlot = c.slot;
    EXPECT_EQ(UpdatePlan::Verify(plan, c.after, Release()), c.verdict);
}

using V = UpdatePlan::Verdict;
INSTANTIATE_TEST_SUITE_P(
    Table, Verdicts,
    ::testing::Values(
        VerifyCase{"both_written", true, true, 2, Reading(Mcu(1, 1, 6), Dsp(1, 1, 0, 5), Dsp(1, 1, 0, 6)),
                   V::Installed},
        VerifyCase{"dsp_only_in_slot_1", true, false, 1, Reading(Mcu(1, 1, 6), Dsp(1, 1, 0, 6), Dsp(1, 1, 0, 5)),
                   V::Installed},
        // The MCU is judged first, though the DSP is behind as well.
        VerifyCase{"mcu_still_old", true, true, 2, Reading(Mcu(1, 1, 5), Dsp(1, 1, 0, 5), Dsp(1, 1, 0, 5)),
                   V::McuBehind},
        VerifyCase{"dsp_still_old", true, true, 2, Reading(Mcu(1, 1, 6), Dsp(1, 1, 0, 5), Dsp(1, 1, 0, 5)),
                   V::DspBehind},
        // The release's image is on the headset, but not in the slot written.
        VerifyCase{"dsp_in_the_other_slot", true, false, 2, Reading(Mcu(1, 1, 6), Dsp(1, 1, 0, 6), Invalid()),
                   V::DspBehind},
        VerifyCase{"written_slot_invalid", true, false, 1, Reading(Mcu(1, 1, 6), Invalid(), Dsp(1, 1, 0, 6)),
                   V::DspBehind},
        // Nothing was sent to the DSP: the slots are not looked at beyond
        // the newer one.
        VerifyCase{"mcu_only", false, true, 2, Reading(Mcu(1, 1, 6), Dsp(1, 1, 0, 6), Dsp(1, 1, 0, 5)),
                   V::Installed},
        // Newer than the release after the install counts as holding it.
        VerifyCase{"newer_than_release", false, true, 2, Reading(Mcu(1, 2, 0), Dsp(1, 1, 0, 7), Dsp(1, 1, 0, 6)),
                   V::Installed}),
    [](const ::testing::TestParamInfo<VerifyCase> &info) { return std::string(info.param.name); });

TEST(HeadsetTexts, AreShownAsTheWindowShowsThem)
{
    EXPECT_EQ(Mcu(1, 1, 6).Text(), "01.01.06");
    EXPECT_EQ(Mcu(255, 0, 100).Text(), "255.00.100");
    EXPECT_EQ(Dsp(1, 2, 3, 4).Text(), "01.02.04");
    EXPECT_EQ(Invalid().Text(), "Invalid Image");
    EXPECT_EQ(Invalid().Compared(), 0u);
    EXPECT_EQ(Dsp(1, 2, 3, 4).Compared(), 0x01020304u);
}

} // namespace

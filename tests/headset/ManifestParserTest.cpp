/*
 * Pins down how ManifestParser::Parse turns release text into a ReleaseManifest, and the count it
 * returns. One test reaches the embedded text through CCommands; the others hand short texts to
 * Parse, many of them from a table. Versions are checked as text and, in some tests, as packed
 * numbers too.
 */
#include "headset/CCommands.h"
#include "headset/ManifestParser.h"
#include "tests/support/TraceCapture.h"

#include <QObject>
#include <gtest/gtest.h>

namespace {

// Starts from a fresh manifest, so a field the text does not set keeps its default. The count is
// dropped unless KEYS is given.
ReleaseManifest Parse(const QByteArray &text, int *keys = nullptr)
{
    ReleaseManifest m;
    const int n = ManifestParser::Parse(text, m);
    if (keys)
        *keys = n;
    return m;
}

TEST(ManifestParser, EmbeddedTextYieldsTheRelease)
{
    CCommands commands;
    ReleaseManifest m;
    ASSERT_EQ(commands.ParseInstructionsFile(m), 1);
    EXPECT_EQ(m.m_szNewMcuVersion, "01.01.06");
    // One byte for each part, the first part highest: 01.01.06 gives 01, 01, 06.
    EXPECT_EQ(m.m_nNewMcuVersion, 0x010106u);
    EXPECT_EQ(m.m_szNewDspVersion, "01.01.00.06");
    EXPECT_EQ(m.m_nNewDspVersion, 0x01010006u);
    EXPECT_EQ(m.m_NewDspVersionBytes, (std::array<std::uint8_t, 4>{1, 1, 0, 6}));
    EXPECT_EQ(m.m_szReplaceSlot, "0");
}

TEST(ManifestParser, CommentedExamplesNeverCount)
{
    ReleaseManifest m;
    const int keys = ManifestParser::Parse(
        QByteArray("%New firmware revision MCU=01.01.03\r\n%Which DSP firmware image to replace=1\r\n"), m);
    EXPECT_EQ(keys, 0);
    EXPECT_TRUE(m.m_szNewMcuVersion.isEmpty());
}

struct Case
{
    const char *name;
    QByteArray text;
    // Counts accepted assignments, not distinct keys: later_line_wins sets MCU twice and replace
    // once, which makes 3.
    int keys;
    const char *mcu;      // expected text, "" when not set
    const char *dsp;
    const char *replace;
};

class ManifestCases : public ::testing::TestWithParam<Case>
{
};

TEST_P(ManifestCases, KeysAndValues)
{
    const Case &c = GetParam();
    int keys = -1;
    const ReleaseManifest m = Parse(c.text, &keys);
    EXPECT_EQ(keys, c.keys);
    // QString treats null and empty as equal, so "" also matches a field that was never set.
    EXPECT_EQ(m.m_szNewMcuVersion, QString::fromLatin1(c.mcu));
    EXPECT_EQ(m.m_szNewDspVersion, QString::fromLatin1(c.dsp));
    EXPECT_EQ(m.m_szReplaceSlot, QString::fromLatin1(c.replace));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestCases,
    ::testing::Values(
        Case{"no_dsp", "MCU=01.01.06\r\nreplace=0", 2, "01.01.06", "", "0"},
        Case{"one_key", "MCU=01.01.06\r\n", 1, "01.01.06", "", ""},
        Case{"comment_line", "%DSP=01.01.00.09\r\nMCU=01.01.06\r\n", 1, "01.01.06", "", ""},
        Case{"key_before_and_after_percent", "DSP=01.01.00.07 % DSP=01.01.00.09\r\n", 1, "", "01.01.00.07", ""},
        Case{"later_line_wins", "MCU=01.01.03\r\nMCU=01.01.06\r\nreplace=2\r\n", 3, "01.01.06", "", "2"},
        Case{"words_before_key", "New firmware revision MCU=01.02.03\r\nreplace=1", 2, "01.02.03", "", "1"},
        // The last line without CR LF keeps every character.
        Case{"last_line_unterminated", "replace=1\r\nDSP=02.03.00.04", 2, "", "02.03.00.04", "1"},
        // LF-only lines lose nothing.
        Case{"lf_only", "MCU=01.01.06\nDSP=01.01.00.06\nreplace=0\n", 3, "01.01.06", "01.01.00.06", "0"},
        Case{"space_after_equals", "MCU= 01.01.06\r\nreplace=0\r\n", 1, "", "", "0"},
        Case{"letters", "MCU=ab.01.06\r\nDSP=01.x1.00.06\r\nreplace=0\r\n", 1, "", "", "0"},
        Case{"value_cut_at_end", "replace=0\r\nMCU=01.01", 1, "", "", "0"},
        Case{"replace_out_of_range", "MCU=01.01.06\r\nreplace=7\r\n", 1, "01.01.06", "", ""},
        Case{"replace_missing_digit", "MCU=01.01.06\r\nreplace=", 1, "01.01.06", "", ""},
        Case{"empty", "", 0, "", "", ""}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(ManifestParser, PackedValuesCompareLikeTheHeadsets)
{
    const ReleaseManifest m = Parse("MCU=02.00.01\r\nDSP=01.02.03.04\r\n");
    EXPECT_EQ(m.m_nNewMcuVersion, 2u * 65536 + 1);
    EXPECT_EQ(m.m_nNewDspVersion, 0x01020304u);
    EXPECT_EQ(m.m_NewDspVersionBytes, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
}

TEST(ManifestParser, KeyAbsentLeavesFieldsAsTheyWere)
{
    ReleaseManifest m;
    // Set beforehand to a nonzero value, so that a Parse which reset the field would be noticed.
    m.m_nNewDspVersion = 0x01010005;
    ManifestParser::Parse("MCU=01.01.06\r\n", m);
    EXPECT_EQ(m.m_nNewDspVersion, 0x01010005u);
}

} // namespace

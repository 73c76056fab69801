/*
 * Runs HexImage::Check over a table of Intel HEX texts, each paired with the verdict it must give,
 * and then over the firmware image embedded in the program. Each row becomes a test of its own
 * through the parameterized suite. A refusal must also give a reason.
 */
#include "headset/HexImage.h"
#include "resources/ResourceStore.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    const char *name;
    QByteArray text;
    bool ok;
};

class HexImageCases : public ::testing::TestWithParam<Case>
{
};

TEST_P(HexImageCases, Check)
{
    QString why;
    EXPECT_EQ(HexImage::Check(GetParam().text, &why), GetParam().ok) << why.toStdString();
    if (!GetParam().ok) {
        EXPECT_FALSE(why.isEmpty());
    }
}

// 0x10 announces 16 data bytes. The bytes before the last sum to 0x5B0, so the checksum is 0x100 -
// 0xB0 = 0x50.
const QByteArray kData = ":10000000515A374D01010679D777D1465E88069F50\r\n";
const QByteArray kEof = ":00000001FF\r\n";

// unknown_type, eof_with_data and line_too_long carry correct checksums (06 + FA = 100 hex), so
// the sum cannot be what gets them refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexImageCases,
    ::testing::Values(
        Case{"data_and_eof", kData + kEof, true},
        Case{"eof_only_without_line_end", ":00000001FF", true},
        Case{"lf_only", ":00000001FF\n", true},
        Case{"lower_case_hex", ":10000000515a374d01010679d777d1465e88069f50\r\n" + kEof, true},
        Case{"extended_address_record", ":020000040800F2\r\n" + kEof, true},
        Case{"bad_checksum", ":10000000515A374D01010679D777D1465E88069F51\r\n" + kEof, false},
        Case{"length_mismatch", ":11000000515A374D01010679D777D1465E88069F50\r\n" + kEof, false},
        Case{"no_eof", kData, false},
        Case{"text_after_eof", kEof + kData, false},
        Case{"blank_line", kData + "\r\n" + kEof, false},
        Case{"no_colon", "10000000515A374D01010679D777D1465E88069F50\r\n" + kEof, false},
        Case{"not_hex", ":1000000G515A374D01010679D777D1465E88069F50\r\n" + kEof, false},
        Case{"unknown_type", ":00000006FA\r\n" + kEof, false},
        Case{"eof_with_data", ":01000001AA54\r\n", false},
        // 25 data bytes make a 61-character line: more than one packet holds.
        Case{"line_too_long", ":19000000" + QByteArray(50, '0') + "E7\r\n" + kEof, false},
        Case{"empty", "", false}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(HexImage, EmbeddedImagePasses)
{
    const QByteArrayView image = ResourceStore::Find("MCU_FIRMWARE_IMAGE", 142);
    // Replacing the embedded image means updating this size; on a mismatch the test stops before
    // Check.
    ASSERT_EQ(image.size(), 127687);
    QString why;
    EXPECT_TRUE(HexImage::Check(image, &why)) << why.toStdString();
}

} // namespace

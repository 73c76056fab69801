#include "usb/ReportDescriptor.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The headset's descriptor: vendor page 0xFF00, reports 1 and 2 with 63
// bytes in and out each.
const std::vector<std::uint8_t> kHeadset = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x3F,
    0x85, 0x01, 0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02, 0x85, 0x02, 0x09, 0x02, 0x81, 0x02,
    0x09, 0x02, 0x91, 0x02, 0xC0};

struct Case
{
    const char *name;
    std::vector<std::uint8_t> descriptor;
    bool ok;
    int input, output;
};

class ReportDescriptorTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(ReportDescriptorTest, YieldsLongestReports)
{
    const Case &c = GetParam();
    HidCaps caps;
    ASSERT_EQ(ReportDescriptor::Parse(c.descriptor.data(), c.descriptor.size(), caps), c.ok);
    if (c.ok) {
        EXPECT_EQ(caps.InputReportByteLength, c.input);
        EXPECT_EQ(caps.OutputReportByteLength, c.output);
    }
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> v, std::size_t n)
{
    v.resize(n);
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportDescriptorTest,
    ::testing::Values(
        Case{"headset", kHeadset, true, 64, 64},
        // Without report IDs no byte is added for the ID: a boot mouse, 3 bytes in.
        Case{"unnumbered", {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x03, 0x81, 0x02, 0xC0}, true, 3, 0},
        // Report 1 has 8 bytes in, report 2 has 20: the longest counts.
        Case{"longest of two",
             {0xA1, 0x01, 0x75, 0x08, 0x95, 0x08, 0x85, 0x01, 0x81, 0x02, 0x95, 0x14, 0x85, 0x02, 0x81, 0x02, 0xC0},
             true, 21, 0},
        // Push and pop restore the size and count.
        Case{"push pop",
             {0xA1, 0x01, 0x75, 0x08, 0x95, 0x04, 0xA4, 0x95, 0x10, 0x91, 0x02, 0xB4, 0x81, 0x02, 0xC0},
             true, 4, 16},
        // Bits round up to whole bytes.
        Case{"bits", {0xA1, 0x01, 0x75, 0x01, 0x95, 0x0C, 0x81, 0x02, 0xC0}, true, 2, 0},
        Case{"cut inside an item", Cut(kHeadset, 10), false, 0, 0},
        Case{"collection not closed", Cut(kHeadset, kHeadset.size() - 1), false, 0, 0},
        Case{"pop without push", {0xB4}, false, 0, 0},
        Case{"report id zero", {0x85, 0x00}, false, 0, 0},
        Case{"long item cut", {0xFE, 0x10, 0x00, 0x01}, false, 0, 0},
        Case{"empty", {}, true, 0, 0},
        // Fields of 2^32-1 bits, 2^32-1 of them, and more: the sum passes 2^64
        // and must not wrap round to the 64 bytes it would come to.
        Case{"huge fields do not wrap",
             {0xA1, 0x01, 0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02, 0x97, 0x02, 0x00,
              0x00, 0x00, 0x81, 0x02, 0x75, 0x01, 0x96, 0x01, 0x02, 0x81, 0x02, 0xC0},
             false, 0, 0},
        // The largest report the lengths can hold is still taken.
        Case{"longest that fits", {0xA1, 0x01, 0x75, 0x08, 0x96, 0xFF, 0xFF, 0x91, 0x02, 0xC0}, true, 0, 0xFFFF}),
    [](const ::testing::TestParamInfo<Case> &info) {
        std::string name = info.param.name;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

} // namespace

// The headset's replies as the program judges them, command by command: the
// rule that makes a reply a success, the bytes read from it, and the bytes
// that are free. A headset may put anything in a free byte (any one of the
// 63 after the report ID that its row does not name), and nothing the
// program does may depend on one. The table below is that rule, written
// once; the tests hold the whole command layer to it (CCommands through the
// link, against the in-process headset of CommandsFixture), so that a check
// added anywhere on a free byte fails here.
#include "headset/CCommands.h"
#include "tests/headset/CommandsFixture.h"

#include <cctype>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

struct ReplyRule
{
    const char *command;
    std::uint8_t channel; // report ID: 1 DSP, 2 MCU
    std::uint8_t code;
    // The byte the success test reads and the value it must hold; -1 when
    // any reply that arrives is a success.
    int testedAt;
    std::uint8_t success;
    // The other bytes read, as the headset of CommandsFixture sends them:
    // the length byte where a copy depends on it, and the data used.
    std::vector<int> read;
};

std::vector<int> Bytes(int first, int last, std::vector<int> before = {})
{
    for (int i = first; i <= last; ++i)
        before.push_back(i);
    return before;
}

// Response byte n is the n-th byte after the report ID. The MCU channel's
// byte 1 is L, the count of the bytes after it; its byte 3 the status, where
// tested. Bytes 0 and 2 of the MCU channel and byte 1 of the DSP channel are
// never read.
const ReplyRule kRules[] = {
    // L bytes from byte 3 are copied; bytes 5, 6, 7 are the version (L = 5).
    // Byte 4 carries whatever the headset puts there.
    {"GET_VERSION (MCU)", 2, 0x02, -1, 0, {1, 5, 6, 7}},
    // 13 bytes from byte 2: the slot's image header, whatever L says.
    {"GET_VERSION (DSP)", 1, 0x02, -1, 0, Bytes(2, 14)},
    // L - 2 bytes of text from byte 4 ("QZ7-00042": L = 11).
    {"GET_SERIAL_NUMBER", 2, 0x03, -1, 0, Bytes(4, 12, {1})},
    // "QZ7": L = 5.
    {"GET_MODEL_NUMBER", 2, 0x04, -1, 0, Bytes(4, 6, {1})},
    {"START_DOWNLOAD (DSP)", 1, 0x28, 0, 0xAA, {}},
    {"START_DOWNLOAD (MCU)", 2, 0x28, -1, 0, {}},
    {"DATA_PACKET (DSP)", 1, 0x2A, 0, 0xAA, {}},
    {"DATA_PACKET (MCU)", 2, 0x2A, 3, 0x00, {}},
    {"END_DOWNLOAD (DSP)", 1, 0x2B, 0, 0xAA, {}},
    {"END_DOWNLOAD (MCU)", 2, 0x2B, 3, 0x69, {}},
    {"FINISH_DOWNLOAD", 2, 0x2F, 3, 0x00, {}},
};

constexpr int kResponseBytes = 63;

const ReplyRule &RuleFor(const Report &request)
{
    const std::uint8_t code = request[0] == 1 ? request[1] : request[4];
    for (const ReplyRule &rule : kRules) {
        if (rule.channel == request[0] && rule.code == code)
            return rule;
    }
    ADD_FAILURE() << "no rule for command 0x" << std::hex << int(code) << " on channel " << int(request[0]);
    return kRules[0];
}

bool SameCommand(const ReplyRule &a, const ReplyRule &b)
{
    return a.channel == b.channel && a.code == b.code;
}

// Every byte of REPLY that RULE leaves free, drawn from RANDOM.
void FillFreeBytes(const ReplyRule &rule, Report &reply, std::mt19937 &random)
{
    reply.resize(1 + kResponseBytes);
    const std::set<int> kept(rule.read.begin(), rule.read.end());
    for (int n = 0; n < kResponseBytes; ++n) {
        if (n != rule.testedAt && !kept.count(n))
            reply[1 + n] = static_cast<std::uint8_t>(random());
    }
}

class ReplyRules : public CommandsFixture
{
protected:
    void SetUp() override
    {
        CommandsFixture::SetUp();
        UseDspImage(std::vector<std::uint8_t>(150, 7)); // three packets
        UseMcuImage(":0300000002000BF0\r\n:00000001FF\r\n");
    }

    // The whole command set once: the reading, a DSP transfer and an MCU
    // transfer with the restart. 1 when every step succeeded.
    int Everything(HeadsetInfo &info)
    {
        if (!commands.ReadHeadset(info) || !DspTransfer())
            return 0;
        return OnWorker([&] { return McuTransfer(); });
    }
};

// Replies whose free bytes hold anything, a new draw for each reply: every
// command succeeds and reads what the headset meant.
TEST_F(ReplyRules, FreeBytesHoldAnything)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::set<std::string> answered;
        headset.override = [&](const Report &w, std::optional<Report> r) {
            const ReplyRule &rule = RuleFor(w);
            answered.insert(rule.command);
            FillFreeBytes(rule, *r, random);
            return r;
        };
        HeadsetInfo info;
        ASSERT_EQ(Everything(info), 1);
        EXPECT_EQ(answered.size(), std::size(kRules)) << "a command of the table was not sent";
        EXPECT_EQ(info.Model(), QStringLiteral("QZ7"));
        EXPECT_EQ(info.Serial(), QStringLiteral("QZ7-00042"));
        EXPECT_EQ(info.mcuVersion.Text(), QStringLiteral("01.01.05"));
        for (int slot = 1; slot <= 2; ++slot) {
            const DspImageInfo &image = info.dspImage[slot - 1];
            EXPECT_EQ(image.bytes[0], 'V');
            EXPECT_EQ(image.FullText(), QStringLiteral("01.01.00.0%1").arg(4 + slot)) << "slot " << slot;
        }
    }
}

class TestedBytes : public ReplyRules, public ::testing::WithParamInterface<ReplyRule>
{
};

// A reply whose tested byte holds anything but the success value fails its
// command, and the transfer stops there, whatever the free bytes hold.
TEST_P(TestedBytes, RefuseEveryOtherValue)
{
    const ReplyRule &broken = GetParam();
    std::mt19937 random(broken.code * 7 + broken.channel);
    for (int round = 0; round < 8; ++round) {
        std::uint8_t wrong = static_cast<std::uint8_t>(random());
        if (wrong == broken.success)
            ++wrong;
        SCOPED_TRACE("byte " + std::to_string(broken.testedAt) + " = " + std::to_string(wrong));
        headset.override = [&](const Report &w, std::optional<Report> r) {
            const ReplyRule &rule = RuleFor(w);
            FillFreeBytes(rule, *r, random);
            if (SameCommand(rule, broken))
                (*r)[1 + broken.testedAt] = wrong;
            return r;
        };
        hid->written.clear();
        const int result = broken.channel == 1 ? DspTransfer() : OnWorker([&] { return McuTransfer(); });
        EXPECT_EQ(result, 0);
        ASSERT_FALSE(hid->written.empty());
        const Report &last = hid->written.back();
        EXPECT_TRUE(SameCommand(RuleFor(last), broken)) << "the transfer went on after the refused reply";
    }
}

std::vector<ReplyRule> TestedRules()
{
    std::vector<ReplyRule> rules;
    for (const ReplyRule &rule : kRules) {
        if (rule.testedAt >= 0)
            rules.push_back(rule);
    }
    return rules;
}

INSTANTIATE_TEST_SUITE_P(Table, TestedBytes, ::testing::ValuesIn(TestedRules()),
                         [](const ::testing::TestParamInfo<ReplyRule> &info) {
                             std::string name;
                             for (const char *c = info.param.command; *c; ++c) {
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             }
                             return name;
                         });

} // namespace

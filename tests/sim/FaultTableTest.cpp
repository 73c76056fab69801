/*
 * Checks fault injection for the simulated headset at three levels: the fault's text, the table
 * that decides when it fires, and the model that applies it. A text such as nak@dsp:data#3 is
 * parsed into a Fault and added to a FaultTable, whose Hit is asked for a channel, a command and a
 * packet number. The last tests put the same texts into the table inside a HeadsetModel and send
 * it raw reports. There the order of requests matters, since a fault without a plus sign fires
 * once and is then spent.
 */
#include "sim/FaultTable.h"
#include "sim/HeadsetModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = Fault::Kind;
using Effect = HeadsetModel::Output::Effect;

// One valid text and the fields it must parse to. The status is compared for status faults only,
// and channel, command and occurrence are not compared for whole-device faults, so those columns
// hold fillers in such rows.
struct ParseCase {
    const char *text;
    Kind kind;
    SimChannel channel;
    SimCommand command;
    unsigned occurrence;
    std::uint8_t status;
};

class FaultTexts : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(FaultTexts, Parse)
{
    const ParseCase &c = GetParam();
    std::string error;
    const auto fault = FaultTable::Parse(c.text, &error);
    ASSERT_TRUE(fault) << error;
    EXPECT_EQ(fault->kind, c.kind);
    // The text is kept exactly as written; the model later reports it in Output::fault to say
    // which fault fired.
    EXPECT_EQ(fault->text, c.text);
    if (!fault->WholeDevice()) {
        EXPECT_EQ(fault->channel, c.channel);
        EXPECT_EQ(fault->command, c.command);
        EXPECT_EQ(fault->occurrence, c.occurrence);
    }
    if (c.kind == Kind::Status) {
        EXPECT_EQ(fault->status, c.status);
    }
}

// Without a # part the occurrence is 1. The number after short= is accepted here but not compared;
// ReplyFaultsChangeOnlyTheAnswer checks its effect.
INSTANTIATE_TEST_SUITE_P(
    Valid, FaultTexts,
    ::testing::Values(ParseCase{"noreply@mcu:version", Kind::NoReply, SimChannel::Mcu, SimCommand::Version, 1, 0},
                      ParseCase{"nak@dsp:data#5", Kind::Nak, SimChannel::Dsp, SimCommand::Data, 5, 0},
                      ParseCase{"status=0x00@mcu:end", Kind::Status, SimChannel::Mcu, SimCommand::End, 1, 0x00},
                      ParseCase{"status=0x7f@mcu:finish#2", Kind::Status, SimChannel::Mcu, SimCommand::Finish, 2, 0x7F},
                      ParseCase{"badlen@mcu:model", Kind::BadLength, SimChannel::Mcu, SimCommand::Model, 1, 0},
                      ParseCase{"short@mcu:serial", Kind::Short, SimChannel::Mcu, SimCommand::Serial, 1, 0},
                      ParseCase{"short=7@dsp:version#2", Kind::Short, SimChannel::Dsp, SimCommand::Version, 2, 0},
                      ParseCase{"short=0@mcu:data", Kind::Short, SimChannel::Mcu, SimCommand::Data, 1, 0},
                      ParseCase{"unplug@dsp:start", Kind::Unplug, SimChannel::Dsp, SimCommand::Start, 1, 0},
                      ParseCase{"silent", Kind::Silent, SimChannel::Dsp, SimCommand::Version, 1, 0},
                      ParseCase{"noreturn", Kind::NoReturn, SimChannel::Dsp, SimCommand::Version, 1, 0},
                      ParseCase{"keepmcu", Kind::KeepMcu, SimChannel::Dsp, SimCommand::Version, 1, 0}));

TEST(FaultTexts, RejectsMalformed)
{
    // Names are case-sensitive and depend on the channel: serial and finish exist on mcu but not
    // on dsp. A status needs its 0x prefix and must fit a byte, so 69 and 0x100 both fail.
    // Occurrences count from 1, and a whole-device fault takes no target.
    for (const char *text : {"", "nak", "nak@", "nak@dsp", "nak@usb:data", "nak@dsp:serial", "nak@dsp:finish",
                             "nak@mcu:erase", "drop@mcu:data", "status=0x100@mcu:end", "status=69@mcu:end",
                             "status=0x@mcu:end", "nak@mcu:data#0", "nak@mcu:data#", "nak@mcu:data#x",
                             "silent@mcu:data", "Nak@mcu:data", "short=@mcu:data", "short=63@mcu:data",
                             "short=x@mcu:data"}) {
        std::string error;
        EXPECT_FALSE(FaultTable::Parse(text, &error)) << text;
        EXPECT_NE(error.find("bad fault"), std::string::npos) << text;
    }
}

// After a failed parse the test is marked failed and a default Fault is returned, so the optional
// is never read while empty.
Fault Parsed(const char *text)
{
    std::string error;
    auto fault = FaultTable::Parse(text, &error);
    EXPECT_TRUE(fault) << error;
    return fault.value_or(Fault{});
}

TEST(FaultTable, DataFaultFiresAtItsPacketOnce)
{
    FaultTable table;
    table.Add(Parsed("nak@dsp:data#3"));
    // For data the caller passes the packet's number, counted from 1, and the fault compares it
    // with its own occurrence instead of counting calls.
    for (unsigned packet = 1; packet <= 5; ++packet)
        EXPECT_EQ(table.Hit(SimChannel::Dsp, SimCommand::Data, packet).has_value(), packet == 3) << packet;
    // A second download passes packet 3 unharmed.
    EXPECT_FALSE(table.Hit(SimChannel::Dsp, SimCommand::Data, 3));
    EXPECT_FALSE(table.Hit(SimChannel::Mcu, SimCommand::Data, 3));
    EXPECT_TRUE(table.Entries()[0].fired);
}

TEST(FaultTable, CommandFaultCountsFromWhenItWasAdded)
{
    FaultTable table;
    table.Add(Parsed("noreply@mcu:version#2"));
    // Commands other than data pass 0 as the packet, and the fault counts the matching calls
    // itself. The DSP request in between does not count, so the second MCU request is the one that
    // fires.
    EXPECT_FALSE(table.Hit(SimChannel::Mcu, SimCommand::Version, 0));
    EXPECT_FALSE(table.Hit(SimChannel::Dsp, SimCommand::Version, 0)) << "other channel";
    EXPECT_TRUE(table.Hit(SimChannel::Mcu, SimCommand::Version, 0));
    EXPECT_FALSE(table.Hit(SimChannel::Mcu, SimCommand::Version, 0));

    // The same command has been seen three times by now, yet a fault for occurrence 1 fires on the
    // next one: its count starts when it is added.
    table.Add(Parsed("noreply@mcu:version"));
    EXPECT_TRUE(table.Hit(SimChannel::Mcu, SimCommand::Version, 0));
}

// #N+: the Nth and every one after it, a command or a packet.
TEST(FaultTable, OnwardFaultFiresFromItsOccurrenceOn)
{
    FaultTable table;
    table.Add(Parsed("short=0@mcu:model#2+"));
    table.Add(Parsed("nak@dsp:data#4+"));
    const std::vector<bool> models = {false, true, true, true};
    for (bool fires : models)
        EXPECT_EQ(table.Hit(SimChannel::Mcu, SimCommand::Model, 0).has_value(), fires);
    for (unsigned packet = 1; packet <= 6; ++packet)
        EXPECT_EQ(table.Hit(SimChannel::Dsp, SimCommand::Data, packet).has_value(), packet >= 4) << packet;
    std::string error;
    EXPECT_FALSE(FaultTable::Parse("nak@mcu:model#+", &error));
    EXPECT_FALSE(FaultTable::Parse("nak@mcu:model#0+", &error));
}

TEST(FaultTable, FirstAddedWinsWhenTwoFireTogether)
{
    FaultTable table;
    table.Add(Parsed("badlen@mcu:end"));
    table.Add(Parsed("nak@mcu:end"));
    const auto fault = table.Hit(SimChannel::Mcu, SimCommand::End, 0);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->kind, Kind::BadLength);
    // One Hit uses up both faults although it returns only the first added, so the second does not
    // linger to strike a later request.
    EXPECT_FALSE(table.Hit(SimChannel::Mcu, SimCommand::End, 0)) << "both were used up";
}

TEST(FaultTable, WholeDeviceFaultsHoldUntilCleared)
{
    FaultTable table;
    table.Add(Parsed("keepmcu"));
    EXPECT_TRUE(table.KeepMcu());
    EXPECT_FALSE(table.NoReturn());
    // Hit does not return a whole-device fault, nor does it use one up; the device asks for it
    // through KeepMcu or NoReturn.
    EXPECT_FALSE(table.Hit(SimChannel::Mcu, SimCommand::Version, 0));
    EXPECT_TRUE(table.KeepMcu());
    table.Clear();
    EXPECT_FALSE(table.KeepMcu());
}

// The faults as the headset applies them.
Bytes Report(std::uint8_t id, const Bytes &frame)
{
    // The report ID takes byte 0 and the frame starts at byte 1, with zeros behind it. The copy
    // checks no bounds, so a frame may have at most kReportSize - 1 bytes.
    Bytes r(HeadsetModel::kReportSize, 0);
    r[0] = id;
    std::copy(frame.begin(), frame.end(), r.begin() + 1);
    return r;
}

HeadsetModel::Output Send(HeadsetModel &model, const Bytes &report)
{
    return model.HandleOutputReport(report.data(), report.size());
}

// An MCU frame is 0x55, the count of the bytes after the count, 0x00, the command and its
// arguments; here 3 covers 00 02 01. A DSP frame is the command, the count of its data and the
// data.
const Bytes kMcuVersion = Report(2, {0x55, 0x03, 0x00, 0x02, 0x01});
const Bytes kMcuSerial = Report(2, {0x55, 0x02, 0x00, 0x03});
const Bytes kDspVersion = Report(1, {0x02, 0x01, 0x01});

TEST(HeadsetFaults, ReplyFaultsChangeOnlyTheAnswer)
{
    HeadsetModel model;
    model.Faults().Add(Parsed("status=0x42@mcu:version"));
    model.Faults().Add(Parsed("badlen@dsp:version"));
    model.Faults().Add(Parsed("short@mcu:serial"));

    const auto status = Send(model, kMcuVersion);
    EXPECT_EQ(status.report[4], 0x42);
    EXPECT_EQ(status.report[8], 5) << "the data is still there";
    EXPECT_EQ(status.fault, "status=0x42@mcu:version");

    const auto badlen = Send(model, kDspVersion);
    // The acknowledgement stays 0xAA; only the length byte goes wrong, 0xFF in place of 13.
    EXPECT_EQ(badlen.report[1], 0xAA);
    EXPECT_EQ(badlen.report[2], 0xFF);

    const auto shortReply = Send(model, kMcuSerial);
    // Without a number, short keeps three bytes after the report ID. The length byte still
    // announces 14 bytes that never come.
    EXPECT_EQ(shortReply.report, (Bytes{2, 0x55, 14, 0}));

    // A reply cut anywhere, down to the report ID alone.
    model.Faults().Add(Parsed("short=6@mcu:version"));
    model.Faults().Add(Parsed("short=0@dsp:version"));
    // The number counts the bytes kept after the report ID: short=6 leaves 7 bytes in all, short=0
    // just the ID.
    EXPECT_EQ(Send(model, kMcuVersion).report, (Bytes{2, 0x55, 6, 0x00, 0x00, 0x02, 0x01}));
    EXPECT_EQ(Send(model, kDspVersion).report, (Bytes{1}));

    // Each fired once.
    EXPECT_EQ(Send(model, kMcuVersion).report[4], 0x00);
    EXPECT_EQ(Send(model, kDspVersion).report[2], 13);
    EXPECT_EQ(Send(model, kMcuSerial).report.size(), HeadsetModel::kReportSize);
}

TEST(HeadsetFaults, NakRefusesTheCommand)
{
    HeadsetModel model;
    model.Faults().Add(Parsed("nak@dsp:data#2"));
    Send(model, Report(1, {0x28, 0x01, 0x02}));
    EXPECT_EQ(Send(model, Report(1, {0x2A, 0x01, 0x10})).report[1], 0xAA);
    EXPECT_EQ(Send(model, Report(1, {0x2A, 0x01, 0x20})).report[1], 0x00);
    EXPECT_EQ(Send(model, Report(1, {0x2A, 0x01, 0x30})).report[1], 0xAA);
    EXPECT_EQ(model.Slot(2).content, (Bytes{0x10, 0x30})) << "the refused packet was not stored";

    model.Faults().Add(Parsed("nak@mcu:start"));
    // Status 0x01 in byte 4 is the MCU's refusal. The start is not carried out either, which the
    // line sent next proves.
    const auto mcu = Send(model, Report(2, {0x55, 0x02, 0x00, 0x28}));
    EXPECT_EQ(mcu.report[4], 0x01);
    // Not started: a line is refused.
    EXPECT_EQ(Send(model, Report(2, {0x55, 0x0E, 0x00, 0x2A, 0x01, ':', '0', '0', '0', '0', '0', '0', '0', '1', 'F',
                                     'F'}))
                  .report[4],
              0x01);
}

TEST(HeadsetFaults, NoReplyAndUnplugSwallowTheRequest)
{
    HeadsetModel model;
    model.Faults().Add(Parsed("noreply@mcu:version"));
    model.Faults().Add(Parsed("unplug@dsp:start"));

    const auto none = Send(model, kMcuVersion);
    EXPECT_TRUE(none.report.empty());
    EXPECT_EQ(none.effect, Effect::None);
    EXPECT_EQ(none.fault, "noreply@mcu:version");
    EXPECT_FALSE(Send(model, kMcuVersion).report.empty());

    const auto gone = Send(model, Report(1, {0x28, 0x01, 0x01}));
    EXPECT_TRUE(gone.report.empty());
    EXPECT_EQ(gone.effect, Effect::Unplug);
    // A start normally makes its slot invalid at once. Still valid here, the slot shows that the
    // request was dropped before it took effect.
    EXPECT_TRUE(model.Slot(1).valid) << "the slot was not erased";
}

TEST(HeadsetFaults, DataFaultCountsPacketsFromTheLastStart)
{
    HeadsetModel model;
    model.Faults().Add(Parsed("noreply@mcu:data#2"));
    const Bytes start = Report(2, {0x55, 0x02, 0x00, 0x28});
    const Bytes line = Report(2, {0x55, 0x0E, 0x00, 0x2A, 0x00, ':', '0', '0', '0', '0', '0', '0', '0', '1', 'F', 'F'});
    Send(model, start);
    EXPECT_FALSE(Send(model, line).report.empty());
    // Without this restart the next line would be packet 2 and go unanswered. After it that line
    // is packet 1 again, and the one following is swallowed.
    Send(model, start); // a new download: numbering starts again
    EXPECT_FALSE(Send(model, line).report.empty());
    EXPECT_TRUE(Send(model, line).report.empty());
    EXPECT_FALSE(Send(model, line).report.empty());
}

TEST(HeadsetFaults, SilentAnswersNothingButCounts)
{
    HeadsetModel model;
    model.Faults().Add(Parsed("silent"));
    EXPECT_TRUE(Send(model, kMcuVersion).report.empty());
    EXPECT_TRUE(Send(model, kDspVersion).report.empty());
    EXPECT_EQ(model.Counters()[0].second, 1u); // dsp.version
}

TEST(HeadsetFaults, KeepMcuIgnoresTheNewImage)
{
    HeadsetModel model;
    model.Faults().Add(Parsed("keepmcu"));
    // The record's data begins with the bytes of QZ7M and the version 1, 1, 6, which the model
    // would take up after the reboot. END and FINISH still succeed below, so the host sees a
    // normal download, and only the version after PowerUp stays at 1, 1, 5.
    const std::string marker = ":10000000515A374D010106112233445566778899BC";
    Send(model, Report(2, {0x55, 0x02, 0x00, 0x28}));
    Bytes frame = {0x55, static_cast<std::uint8_t>(marker.size() + 3), 0x00, 0x2A, 0x00};
    frame.insert(frame.end(), marker.begin(), marker.end());
    ASSERT_EQ(Send(model, Report(2, frame)).report[4], 0x00);
    const std::string eof = ":00000001FF";
    Bytes last = {0x55, static_cast<std::uint8_t>(eof.size() + 3), 0x00, 0x2A, 0x01};
    last.insert(last.end(), eof.begin(), eof.end());
    Send(model, Report(2, last));
    ASSERT_EQ(Send(model, Report(2, {0x55, 0x02, 0x00, 0x2B})).report[4], 0x69);
    ASSERT_EQ(Send(model, Report(2, {0x55, 0x02, 0x00, 0x2F})).effect, Effect::Reboot);
    model.PowerUp();
    EXPECT_EQ(model.McuVersion(), (std::array<std::uint8_t, 3>{1, 1, 5}));
}

} // namespace

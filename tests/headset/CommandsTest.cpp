// The command layer against an in-process headset: the queries and the DSP
// and MCU transfers, with their packets checked byte for byte.
#include "headset/CCommands.h"
#include "tests/headset/CommandsFixture.h"
#include "tests/support/TraceCapture.h"
#include "usb/CUSB.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

namespace {

using CommandsTest = CommandsFixture;

// ------------------------------------------------------------------ queries

TEST_F(CommandsTest, QueriesReadTheHeadset)
{
    std::uint8_t model[16] = {}, serial[16] = {}, mcu[20] = {}, dsp[13] = {};
    ASSERT_EQ(commands.GetModelNumber(model), 1);
    ASSERT_EQ(commands.GetSerialNumber(serial), 1);
    ASSERT_EQ(commands.GetMcuVersion(mcu), 1);
    ASSERT_EQ(commands.GetDspImageInfo(2, dsp), 1);
    EXPECT_STREQ(reinterpret_cast<char *>(model), "QZ7");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(serial), 9), "QZ7-00042");
    EXPECT_EQ(mcu[2], 1);
    EXPECT_EQ(mcu[3], 1);
    EXPECT_EQ(mcu[4], 5);
    EXPECT_EQ(dsp[0], 'V');
    EXPECT_EQ(dsp[12], 6);

    // The requests, as the headset must see them.
    ASSERT_EQ(hid->written.size(), 4u);
    EXPECT_EQ(Report(hid->written[0].begin(), hid->written[0].begin() + 5), (Report{2, 0x55, 0x02, 0x00, 0x04}));
    EXPECT_EQ(Report(hid->written[1].begin(), hid->written[1].begin() + 5), (Report{2, 0x55, 0x02, 0x00, 0x03}));
    EXPECT_EQ(Report(hid->written[2].begin(), hid->written[2].begin() + 6),
              (Report{2, 0x55, 0x03, 0x00, 0x02, 0x01}));
    EXPECT_EQ(Report(hid->written[3].begin(), hid->written[3].begin() + 4), (Report{1, 0x02, 0x01, 0x02}));
}

// The length byte of a text or version reply: the copy follows it as far
// as the caller's buffer reaches (16 bytes of text, 20 of the version
// reply) and never further. A length that stops before the version's last
// slot carries no version; one that counts more bytes than the report holds
// is a reply cut short. Whatever the length, the bytes after the buffer stay
// untouched.
struct LengthCase
{
    const char *name;
    int command;       // MCU command whose reply gets the length byte
    int length;
    int expected;      // result of the query
    int copied;        // bytes of the reply in the buffer then
};

class QueryLengths : public CommandsTest, public ::testing::WithParamInterface<LengthCase>
{
};

TEST_P(QueryLengths, StayInsideTheCallersBuffer)
{
    const LengthCase &c = GetParam();
    // Every reply byte from 3 on tells where it was: 0x40 + its place.
    const auto marked = [](int n) { return static_cast<std::uint8_t>(0x40 + n); };
    headset.override = [&](const Report &w, std::optional<Report> r) {
        if (w[4] == c.command) {
            (*r)[2] = static_cast<std::uint8_t>(c.length);
            for (int n = 3; n < 63; ++n)
                (*r)[1 + n] = marked(n);
        }
        return r;
    };
    // Guard bytes after the buffer must stay untouched.
    std::uint8_t buffer[20 + 8];
    std::memset(buffer, 0, sizeof buffer);
    std::memset(buffer + 20, 0xEE, 8);
    int result = c.command == 0x02 ? commands.GetMcuVersion(buffer)
               : c.command == 0x03 ? commands.GetSerialNumber(buffer)
                                   : commands.GetModelNumber(buffer);
    EXPECT_EQ(result, c.expected);
    const int from = c.command == 0x02 ? 3 : 4;
    for (int i = 0; i < 28; ++i)
        EXPECT_EQ(buffer[i], i >= 20 ? 0xEE : i < c.copied ? marked(from + i) : 0) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueryLengths,
    ::testing::Values(LengthCase{"model_empty", 0x04, 2, 1, 0}, LengthCase{"model_full", 0x04, 18, 1, 16},
                      LengthCase{"model_longer_than_the_buffer", 0x04, 19, 1, 16},
                      LengthCase{"model_longest_in_a_report", 0x04, 61, 1, 16},
                      LengthCase{"model_past_the_report", 0x04, 62, 0, 0},
                      LengthCase{"model_below_two", 0x04, 1, 1, 0}, LengthCase{"serial_zero", 0x03, 0, 1, 0},
                      LengthCase{"serial_past_the_report", 0x03, 255, 0, 0},
                      LengthCase{"version_full", 0x02, 20, 1, 20},
                      LengthCase{"version_longer_than_the_buffer", 0x02, 21, 1, 20},
                      LengthCase{"version_longest_in_a_report", 0x02, 60, 1, 20},
                      LengthCase{"version_past_the_report", 0x02, 61, 0, 0},
                      LengthCase{"version_before_its_last_slot", 0x02, 4, 0, 0}),
    [](const ::testing::TestParamInfo<LengthCase> &info) { return std::string(info.param.name); });

TEST_F(CommandsTest, EmptyModelNumberIsNotAFailure)
{
    headset.override = [](const Report &, std::optional<Report> r) {
        (*r)[2] = 2;
        std::memset(&(*r)[5], 'X', 10);
        return r;
    };
    std::uint8_t model[16] = {};
    ASSERT_EQ(commands.GetModelNumber(model), 1);
    for (std::uint8_t b : model)
        EXPECT_EQ(b, 0);
}

TEST_F(CommandsTest, QueriesJudgeNoStatusButNeedAReply)
{
    headset.override = [](const Report &, std::optional<Report> r) {
        (*r)[4] = 0x33; // a status that is not 0
        (*r)[4 - 3] = 0x00; // and no DSP acknowledgement
        return r;
    };
    std::uint8_t b16[16] = {}, b20[20] = {}, b13[13] = {};
    EXPECT_EQ(commands.GetMcuVersion(b20), 1);
    EXPECT_EQ(commands.GetDspImageInfo(1, b13), 1);

    headset.override = [](const Report &, std::optional<Report>) { return std::nullopt; };
    EXPECT_EQ(commands.GetModelNumber(b16), 0);
    EXPECT_EQ(commands.GetSerialNumber(b16), 0);
    EXPECT_EQ(commands.GetMcuVersion(b20), 0);
    EXPECT_EQ(commands.GetDspImageInfo(1, b13), 0);
}

// A reply cut short of the fields its command reads fails the command,
// like no reply at all: the bytes it lacks are never read as data (zeros
// that would pass for version 00.00.00, an invalid slot or an
// acknowledgement).
std::vector<std::uint8_t> Filled(std::size_t n, std::uint8_t value);

struct CutCase
{
    const char *name;
    int channel, code; // the command whose reply is cut
    int keep;          // bytes of the reply kept after the report ID
    int length;        // the reply's length byte, when not as the headset sends it; 0 to keep it
    const char *run;   // mcu_version, model, dsp_slot, mcu_transfer, dsp_transfer
    int expected;
    const char *trace = nullptr; // the trace of the rejection, when not about the reply's size
};

class CutReplies : public CommandsTest, public ::testing::WithParamInterface<CutCase>
{
};

TEST_P(CutReplies, FailTheirCommand)
{
    const CutCase &c = GetParam();
    headset.override = [&](const Report &w, std::optional<Report> r) {
        const int code = w[0] == 1 ? w[1] : w[4];
        if (r && w[0] == c.channel && code == c.code) {
            if (c.length)
                (*r)[2] = static_cast<std::uint8_t>(c.length);
            r->resize(1 + c.keep);
        }
        return r;
    };
    UseMcuImage(":00000001FF\r\n");
    UseDspImage(Filled(100, 3));
    const std::string run = c.run;
    std::uint8_t buffer[20] = {};
    TraceCapture trace;
    int result = -1;
    if (run == "mcu_version")
        result = commands.GetMcuVersion(buffer);
    else if (run == "model")
        result = commands.GetModelNumber(buffer);
    else if (run == "dsp_slot")
        result = commands.GetDspImageInfo(1, buffer);
    else if (run == "dsp_transfer")
        result = DspTransfer();
    else
        result = OnWorker([&] { return McuTransfer(); });
    EXPECT_EQ(result, c.expected);
    if (!c.expected) {
        const QString expectedTrace = c.trace ? QString::fromLatin1(c.trace)
                                              : QString::asprintf("Reply to command 0x%02X is %d bytes", c.code, c.keep);
        EXPECT_TRUE(trace.Contains("sundriftcommands", expectedTrace))
            << trace.Lines().join(QLatin1Char('\n')).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutReplies,
    ::testing::Values(
        // The version is response bytes 5 to 7; L = 5 asks for 3 + 5 bytes.
        CutCase{"mcu_version_before_its_last_slot", 2, 0x02, 7, 0, "mcu_version", 0},
        CutCase{"mcu_version_shorter_than_its_length", 2, 0x02, 10, 9, "mcu_version", 0},
        CutCase{"mcu_version_exactly", 2, 0x02, 8, 0, "mcu_version", 1},
        CutCase{"mcu_version_length_below_the_version", 2, 0x02, 63, 4, "mcu_version", 0,
                "Reply to command 0x02 carries a length of 4 - rejected"},
        // "QZ7" from response byte 4 with L = 5: 7 bytes.
        CutCase{"model_inside_its_text", 2, 0x04, 6, 0, "model", 0},
        CutCase{"model_exactly", 2, 0x04, 7, 0, "model", 1},
        // The 13-byte image header from response byte 2: 15 bytes.
        CutCase{"dsp_slot_before_its_version", 1, 0x02, 14, 0, "dsp_slot", 0},
        CutCase{"dsp_slot_exactly", 1, 0x02, 15, 0, "dsp_slot", 1},
        // Status byte 3 of the MCU channel, byte 0 of the DSP channel.
        CutCase{"mcu_data_before_its_status", 2, 0x2A, 3, 0, "mcu_transfer", 0},
        CutCase{"mcu_end_before_its_status", 2, 0x2B, 3, 0, "mcu_transfer", 0},
        // FINISH's reply cut short is no refusal: the headset may be
        // restarting, and the transfer waits for it (here it comes back).
        CutCase{"mcu_finish_before_its_status", 2, 0x2F, 3, 0, "mcu_transfer", 1},
        CutCase{"mcu_data_status_only", 2, 0x2A, 4, 0, "mcu_transfer", 1},
        CutCase{"dsp_data_empty", 1, 0x2A, 0, 0, "dsp_transfer", 0},
        CutCase{"dsp_data_ack_only", 1, 0x2A, 1, 0, "dsp_transfer", 1}),
    [](const ::testing::TestParamInfo<CutCase> &info) { return std::string(info.param.name); });

// A reply that comes after its command has given up waiting stays in the
// queue; the next command must not take it for its own answer.
TEST_F(CommandsTest, LateReplyIsNotTakenForTheNextAnswer)
{
    hid->queued.push_back({2, 0x55, 5, 0x00, 0x00, 0x02, 9, 9, 9});
    std::uint8_t mcu[20] = {};
    ASSERT_EQ(commands.GetMcuVersion(mcu), 1);
    EXPECT_EQ((std::vector<int>{mcu[2], mcu[3], mcu[4]}), (std::vector<int>{1, 1, 5}));
}

TEST(CommandsConnect, NoHeadsetTraces)
{
    CCommands commands;
    TraceCapture trace;
    EXPECT_EQ(commands.ConnectHeadset(), 0);
    EXPECT_TRUE(trace.Contains("sundriftcommands", "Could not connect to USB device"));
    ASSERT_TRUE(commands.m_pUSB);
    EXPECT_EQ(commands.m_pUSB->m_bConnected.load(), 0);
}

// ------------------------------------------------------------- DSP transfer

struct DspCase
{
    const char *name;
    std::vector<std::uint8_t> image;
    std::vector<int> payloads;
    std::uint32_t checksum;
};

class DspPackets : public CommandsTest, public ::testing::WithParamInterface<DspCase>
{
};

TEST_P(DspPackets, ImageGoesOutIn61ByteSteps)
{
    const DspCase &c = GetParam();
    UseDspImage(c.image);
    ASSERT_EQ(DspTransfer(), 1);

    ASSERT_EQ(hid->written.size(), c.payloads.size() + 2);
    // START_DOWNLOAD names the slot it was given.
    EXPECT_EQ(Report(hid->written[0].begin(), hid->written[0].begin() + 4), (Report{1, 0x28, 0x01, 2}));
    std::size_t offset = 0;
    for (std::size_t i = 0; i < c.payloads.size(); ++i) {
        const Report &p = hid->written[1 + i];
        EXPECT_EQ(p[1], 0x2A);
        EXPECT_EQ(p[2], c.payloads[i]);
        EXPECT_TRUE(std::equal(c.image.begin() + offset, c.image.begin() + offset + c.payloads[i], p.begin() + 3));
        offset += c.payloads[i];
    }
    // END_DOWNLOAD: the byte sum little-endian, then the new version bytes.
    const Report &end = hid->written.back();
    EXPECT_EQ(Report(end.begin(), end.begin() + 11),
              (Report{1, 0x2B, 0x08, std::uint8_t(c.checksum), std::uint8_t(c.checksum >> 8),
                      std::uint8_t(c.checksum >> 16), std::uint8_t(c.checksum >> 24), 1, 1, 0, 6}));
    EXPECT_EQ(progress.steps, static_cast<int>(c.payloads.size()));
}

std::vector<std::uint8_t> Filled(std::size_t n, std::uint8_t value)
{
    return std::vector<std::uint8_t>(n, value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DspPackets,
    ::testing::Values(DspCase{"three_bytes", {0x01, 0x02, 0xFF}, {3}, 0x102},
                      DspCase{"one_packet", Filled(61, 2), {61}, 122},
                      DspCase{"one_over", Filled(62, 0xFF), {61, 1}, 62 * 255},
                      DspCase{"three_packets", Filled(183, 1), {61, 61, 61}, 183}),
    [](const ::testing::TestParamInfo<DspCase> &info) { return std::string(info.param.name); });

TEST_F(CommandsTest, DspNakStopsAtThatPacket)
{
    UseDspImage(Filled(61 * 8, 7));
    int data = 0;
    headset.override = [&](const Report &w, std::optional<Report> r) {
        if (w[1] == 0x2A && ++data == 5)
            (*r)[1] = 0x00;
        return r;
    };
    TraceCapture trace;
    EXPECT_EQ(DspTransfer(), 0);
    EXPECT_TRUE(trace.Contains("sundriftcommands", "Did not receive an ACK to DATA_PACKET 5 - aborting"));
    EXPECT_EQ(progress.steps, 4);
    EXPECT_EQ(hid->written.size(), 1u + 5u); // nothing after the refused packet
}

TEST_F(CommandsTest, DspStartAndEndNeedTheirAcks)
{
    UseDspImage(Filled(10, 1));
    for (int command : {0x28, 0x2B}) {
        headset.override = [&](const Report &w, std::optional<Report> r) {
            if (w[1] == command)
                (*r)[1] = 0x00;
            return r;
        };
        TraceCapture trace;
        EXPECT_EQ(DspTransfer(), 0) << command;
        EXPECT_TRUE(trace.Contains("sundriftcommands", command == 0x28
                                                           ? "Did not receive an ACK to START_DOWNLOAD command"
                                                           : "Did not receive an ACK to END_DOWNLOAD"));
    }
}

// ------------------------------------------------------------- MCU transfer

TEST_F(CommandsTest, McuSendsOnePacketPerLine)
{
    UseMcuImage(":10000000515A374D01010679D777D1465E88069F50\r\n:00000001FF\r\n");
    commands.m_pUSB->Notifier()->SetEnabled(0);
    commands.m_nRestartPauseMs = 500; // the restart is over by then
    ASSERT_EQ(OnWorker([&] { return McuTransfer(); }), 1);
    ASSERT_EQ(headset.mcuData.size(), 2u);
    const Report &first = headset.mcuData[0];
    EXPECT_EQ(Report(first.begin(), first.begin() + 6), (Report{2, 0x55, 43 + 3, 0x00, 0x2A, 0x00}));
    const Report &last = headset.mcuData[1];
    Report expected = {2, 0x55, 0x0E, 0x00, 0x2A, 0x01};
    for (char ch : std::string(":00000001FF"))
        expected.push_back(static_cast<std::uint8_t>(ch));
    EXPECT_EQ(Report(last.begin(), last.begin() + 17), expected);
    EXPECT_EQ(last[17], 0); // the terminator is not part of the count, and nothing follows
    // START before, END and FINISH after the lines.
    ASSERT_EQ(hid->written.size(), 5u);
    EXPECT_EQ(hid->written[0][4], 0x28);
    EXPECT_EQ(hid->written[3][4], 0x2B);
    EXPECT_EQ(hid->written[4][4], 0x2F);
    // The headset was back by the first look: no step of the wait.
    EXPECT_EQ(progress.steps, 2);
}

TEST_F(CommandsTest, McuLinesEndingInLfAloneKeepTheirLastCharacter)
{
    UseMcuImage(":00000001FF\n");
    ASSERT_EQ(OnWorker([&] { return McuTransfer(); }), 1);
    ASSERT_EQ(headset.mcuData.size(), 1u);
    EXPECT_EQ(headset.mcuData[0][2], 11 + 3);
}

// A refused END or FINISH fails the transfer, and the headset's
// notifications stay as the download left them (held back): the transfer's
// thread never switches them on, so that its owner hears of the headset only
// once it has the download's result.
TEST_F(CommandsTest, McuEndAndFinishFailuresLeaveNotificationsHeldBack)
{
    UseMcuImage(":00000001FF\r\n");
    struct
    {
        int command;
        std::uint8_t status;
    } cases[] = {{0x2B, 0x00}, {0x2F, 0x01}};
    for (const auto &c : cases) {
        headset.override = [&](const Report &w, std::optional<Report> r) {
            if (w[4] == c.command)
                (*r)[4] = c.status;
            return r;
        };
        commands.m_pUSB->Notifier()->SetEnabled(0);
        EXPECT_EQ(OnWorker([&] { return McuTransfer(); }), 0) << c.command;
        EXPECT_EQ(commands.m_pUSB->Notifier()->IsEnabled(), 0) << c.command;
    }
}

TEST_F(CommandsTest, McuDataNakNamesThePacket)
{
    UseMcuImage(":00000001FF\r\n:00000001FF\r\n:00000001FF\r\n");
    int data = 0;
    headset.override = [&](const Report &w, std::optional<Report> r) {
        if (w[4] == 0x2A && ++data == 2)
            (*r)[4] = 0x01;
        return r;
    };
    TraceCapture trace;
    commands.m_pUSB->Notifier()->SetEnabled(0);
    EXPECT_EQ(McuTransfer(), 0);
    EXPECT_TRUE(trace.Contains("sundriftcommands", "Did not receive an ACK to DATA_PACKET 2 - aborting"));
    // Only END and FINISH failures switch notifications back on.
    EXPECT_EQ(commands.m_pUSB->Notifier()->IsEnabled(), 0);
}

TEST_F(CommandsTest, McuWaitsForTheHeadsetToComeBack)
{
    UseMcuImage(":00000001FF\r\n");
    headset.onFinish = [this] { Restart(0, 350); };
    EXPECT_EQ(OnWorker([&] { return McuTransfer(); }), 1);
    EXPECT_TRUE(back.load());
    EXPECT_GE(progress.steps, 1 + 3); // the line, and a step per 100 ms poll
}

// A headset slow to leave after FINISH_DOWNLOAD, still there when the
// pause is over: the transfer is done only once it has left and come back,
// so that the reading after it never races the restart.
TEST_F(CommandsTest, McuWaitsForTheRestartEvenWhenTheHeadsetLeavesLate)
{
    UseMcuImage(":00000001FF\r\n");
    commands.m_nRestartPauseMs = 50;
    headset.onFinish = [this] { Restart(300, 600); };
    EXPECT_EQ(OnWorker([&] { return McuTransfer(); }), 1);
    EXPECT_TRUE(back.load()) << "the transfer ended before the headset had restarted";
    EXPECT_EQ(commands.m_pUSB->m_bConnected.load(), 1);
}

// The host's word on the restart may be lost (netlink drops events when a
// listener falls behind; under the simulator, two programs whose monitors
// share a socket): the transfer finds the headset back at its port all the
// same, on the node it came back on, and talks to it there.
struct LostEventsCase
{
    const char *name;
    bool removalTold, arrivalTold;
    const char *backOn; // the node it comes back on
    const char *port;   // where the host says it is plugged in; "" when it does not say
};

class LostEvents : public CommandsTest, public ::testing::WithParamInterface<LostEventsCase>
{
};

TEST_P(LostEvents, RestartIsFoundAtThePort)
{
    const LostEventsCase &c = GetParam();
    const QString back = nodeDir.filePath(QString::fromLatin1(c.backOn));
    QFile(back).open(QIODevice::WriteOnly);
    FakeHidBackend::Interface returned;
    returned.info = {back.toStdString(), 0x03EB, 0x2402, c.port};
    // As an update does: the link follows the headset at its port.
    commands.m_pUSB->BindTo(QString::fromLatin1(c.port));
    UseMcuImage(":00000001FF\r\n");
    commands.m_nReturnTimeoutMs = 10000;
    headset.onFinish = [&] {
        QMetaObject::invokeMethod(
            &ui,
            [&] {
                QTimer::singleShot(50, &ui, [&] {
                    hid->Unplug(node.toStdString());
                    if (c.removalTold)
                        Change(DeviceChange::Kind::Removal);
                });
                QTimer::singleShot(400, &ui, [&] {
                    hid->Plug(returned);
                    if (c.arrivalTold) {
                        DeviceChange change;
                        change.kind = DeviceChange::Kind::Arrival;
                        change.isHidInterface = true;
                        change.path = back;
                        change.vendorId = 0x03EB;
                        change.productId = 0x2402;
                        monitor->Emit(change);
                    }
                });
            },
            Qt::QueuedConnection);
    };
    TraceCapture trace;
    ASSERT_EQ(OnWorker([&] { return McuTransfer(); }), 1);
    EXPECT_EQ(commands.m_pUSB->m_bConnected.load(), 1);
    EXPECT_EQ(commands.m_pUSB->DevicePath(), back);
    EXPECT_TRUE(trace.Contains("usb", "without a word from the host - taken as arrived"));
    std::uint8_t serial[16] = {};
    EXPECT_EQ(commands.GetSerialNumber(serial), 1) << "the node it came back on is the one open";
}

INSTANTIATE_TEST_SUITE_P(Cases, LostEvents,
                         ::testing::Values(LostEventsCase{"arrival_lost", true, false, "hidraw0", "usb-1-1"},
                                           LostEventsCase{"both_lost", false, false, "hidraw0", "usb-1-1"},
                                           LostEventsCase{"both_lost_other_node", false, false, "hidraw1", "usb-1-1"},
                                           LostEventsCase{"both_lost_no_port_told", false, false, "hidraw0", ""}),
                         [](const ::testing::TestParamInfo<LostEventsCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(CommandsTest, McuWaitIsBounded)
{
    UseMcuImage(":00000001FF\r\n");
    commands.m_nReturnTimeoutMs = 300;
    headset.onFinish = nullptr; // it never restarts
    TraceCapture trace;
    EXPECT_EQ(OnWorker([&] { return McuTransfer(); }), 0);
    EXPECT_TRUE(trace.Contains("sundriftcommands", "did not come back"));
}

} // namespace

/*
 * Drives HeadsetModel, the simulated headset, with raw output reports and checks its answers and
 * the state they leave. The helpers build framed requests for the DSP and the MCU, and Send passes
 * them to the model. On both channels a download has to go in order: start, data, end; the MCU
 * then needs FINISH and a PowerUp before its new version counts. Tables of cases cover the
 * replies, the bytes a host ignores and failed MCU downloads, while single tests follow whole
 * downloads, with StateWriter hashing the stored images.
 */
#include "sim/HeadsetModel.h"
#include "sim/StateWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Effect = HeadsetModel::Output::Effect;

Bytes Report(std::uint8_t id, const Bytes &frame)
{
    Bytes r(HeadsetModel::kReportSize, 0);
    r[0] = id;
    std::copy(frame.begin(), frame.end(), r.begin() + 1);
    return r;
}
Bytes Dsp(const Bytes &frame) { return Report(HeadsetModel::kDspReportId, frame); }
Bytes Mcu(const Bytes &frame) { return Report(HeadsetModel::kMcuReportId, frame); }

Bytes McuLine(const std::string &text, bool last)
{
    // The count covers 0x00, the command 0x2A, the flag and the text: the 11-character end record
    // gives 14. The flag marks the last line of the download.
    Bytes frame = {0x55, static_cast<std::uint8_t>(text.size() + 3), 0x00, 0x2A, static_cast<std::uint8_t>(last)};
    frame.insert(frame.end(), text.begin(), text.end());
    return Mcu(frame);
}

Bytes DspData(const std::uint8_t *bytes, std::size_t n)
{
    // The count byte is taken from n unchecked, so a test can also build packets the model must
    // refuse, such as an empty one.
    Bytes frame = {0x2A, static_cast<std::uint8_t>(n)};
    frame.insert(frame.end(), bytes, bytes + n);
    return Dsp(frame);
}

Bytes DspEnd(std::uint32_t checksum, const std::array<std::uint8_t, 4> &version)
{
    // The checksum goes out low byte first, 0x103 as 03 01 00 00, then the four version bytes;
    // together they make the count of 8.
    return Dsp({0x2B, 0x08, static_cast<std::uint8_t>(checksum), static_cast<std::uint8_t>(checksum >> 8),
                static_cast<std::uint8_t>(checksum >> 16), static_cast<std::uint8_t>(checksum >> 24), version[0],
                version[1], version[2], version[3]});
}

HeadsetModel::Output Send(HeadsetModel &model, const Bytes &report)
{
    return model.HandleOutputReport(report.data(), report.size());
}

// Data records of COUNT bytes from ADDRESS, in Intel HEX text.
std::string HexRecord(std::uint16_t address, std::uint8_t type, const Bytes &data, bool breakChecksum = false)
{
    char head[16];
    std::snprintf(head, sizeof head, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
    std::string line = head;
    // The address enters the sum as two separate bytes, as it stands in the record. The cast keeps
    // the sum modulo 256.
    std::uint8_t sum = static_cast<std::uint8_t>(data.size() + (address >> 8) + (address & 0xFF) + type);
    for (std::uint8_t b : data) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", b);
        line += two;
        sum = static_cast<std::uint8_t>(sum + b);
    }
    char tail[3];
    // The checksum is the negated sum: six bytes 1 to 6 at 0x0010 add up to 0x2B, so the record
    // ends in D5. breakChecksum makes it D6, wrong by one but still valid hex.
    std::snprintf(tail, sizeof tail, "%02X", static_cast<std::uint8_t>(-sum + (breakChecksum ? 1 : 0)));
    return line + tail;
}

const std::string kEof = ":00000001FF";

std::string MarkerRecord(std::uint8_t a, std::uint8_t b, std::uint8_t c)
{
    // The four letters mark the record from which the model reads the MCU version, in the three
    // bytes after them. The other nine bytes are filler that brings the data to 16.
    return HexRecord(0x0000, 0x00, {'Q', 'Z', '7', 'M', a, b, c, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99});
}

// Sends the whole MCU download; returns the statuses of END and FINISH.
std::pair<int, int> McuDownload(HeadsetModel &model, const std::vector<std::string> &lines, bool flagLast = true)
{
    // The answers to the lines are dropped, so a refused line shows only in the status of END or
    // FINISH. A reply too short to hold a status becomes -1. After a good FINISH the model stays
    // silent until the caller powers it up.
    Send(model, Mcu({0x55, 0x02, 0x00, 0x28}));
    for (std::size_t i = 0; i < lines.size(); ++i)
        Send(model, McuLine(lines[i], flagLast && i + 1 == lines.size()));
    const auto end = Send(model, Mcu({0x55, 0x02, 0x00, 0x2B}));
    const auto finish = Send(model, Mcu({0x55, 0x02, 0x00, 0x2F}));
    return {end.report.size() > 4 ? end.report[4] : -1, finish.report.size() > 4 ? finish.report[4] : -1};
}

std::string ReadFile(const char *path)
{
    // Binary mode keeps CR LF as it is, which the size and hash checks need. A file that cannot be
    // opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned Counter(const HeadsetModel &model, const std::string &name)
{
    for (const auto &[key, value] : model.Counters())
        if (key == name)
            return value;
    // An unknown name gives the largest unsigned value, not 0, so a misspelt counter cannot pass a
    // test that expects zero.
    return ~0u;
}

struct ReplyCase {
    const char *name;
    Bytes request;
    Bytes replyPrefix; // empty: no reply at all
};

class HeadsetModelReplies : public ::testing::TestWithParam<ReplyCase>
{
};

TEST_P(HeadsetModelReplies, AnswersAsFramed)
{
    HeadsetModel model;
    const auto out = Send(model, GetParam().request);
    if (GetParam().replyPrefix.empty()) {
        EXPECT_TRUE(out.report.empty());
        return;
    }
    // The size is asserted first, so the prefix below lies inside the report. Bytes beyond the
    // prefix are not compared.
    ASSERT_EQ(out.report.size(), HeadsetModel::kReportSize);
    const Bytes prefix(out.report.begin(), out.report.begin() + static_cast<std::ptrdiff_t>(GetParam().replyPrefix.size()));
    EXPECT_EQ(prefix, GetParam().replyPrefix);
    EXPECT_EQ(out.effect, Effect::None);
}

// Failure looks different per command. The MCU answers a refused line or FINISH with status 0x01,
// but END before a start with 0x00, since END says complete with 0x69. The DSP puts 0xAA or 0x00
// in byte 1. In DspVersionSlot1 the mark 0x56 is followed by the size, low byte first: 00 10 00 00
// is 4096.
INSTANTIATE_TEST_SUITE_P(
    Requests, HeadsetModelReplies,
    ::testing::Values(
        // L counts the bytes after itself; the version follows the code echo.
        ReplyCase{"McuVersion", Mcu({0x55, 0x03, 0x00, 0x02, 0x01}), {2, 0x55, 6, 0, 0x00, 0x02, 1, 1, 5, 0}},
        // Texts start right after the status; L = length + 2.
        ReplyCase{"McuSerial", Mcu({0x55, 0x02, 0x00, 0x03}),
                  {2, 0x55, 14, 0, 0x00, 'Q', 'Z', '7', '-', '0', '0', '0', '1', '2', '3', '4', '5', 0}},
        ReplyCase{"McuModel", Mcu({0x55, 0x02, 0x00, 0x04}), {2, 0x55, 5, 0, 0x00, 'Q', 'Z', '7', 0}},
        ReplyCase{"McuStart", Mcu({0x55, 0x02, 0x00, 0x28}), {2, 0x55, 3, 0, 0x00, 0x28}},
        ReplyCase{"McuDataBeforeStart", McuLine(kEof, true), {2, 0x55, 3, 0, 0x01, 0x2A}},
        ReplyCase{"McuEndBeforeStart", Mcu({0x55, 0x02, 0x00, 0x2B}), {2, 0x55, 3, 0, 0x00, 0x2B}},
        ReplyCase{"McuFinishWithoutEnd", Mcu({0x55, 0x02, 0x00, 0x2F}), {2, 0x55, 3, 0, 0x01, 0x2F}},
        ReplyCase{"McuUnknownCommand", Mcu({0x55, 0x02, 0x00, 0x77}), {2, 0x55, 3, 0, 0x01, 0x77}},
        ReplyCase{"McuWithoutSync", Mcu({0x54, 0x03, 0x00, 0x02, 0x01}), {2, 0x55, 3, 0, 0x01, 0x02}},
        ReplyCase{"DspVersionSlot1", Dsp({0x02, 0x01, 0x01}), {1, 0xAA, 13, 0x56, 0x00, 0x10, 0x00, 0x00}},
        ReplyCase{"DspVersionSlot3", Dsp({0x02, 0x01, 0x03}), {1, 0x00, 0}},
        ReplyCase{"DspStartSlot2", Dsp({0x28, 0x01, 0x02}), {1, 0xAA, 0}},
        ReplyCase{"DspStartSlot0", Dsp({0x28, 0x01, 0x00}), {1, 0x00, 0}},
        ReplyCase{"DspDataBeforeStart", Dsp({0x2A, 0x01, 0x42}), {1, 0x00, 0}},
        ReplyCase{"DspEndBeforeStart", DspEnd(0, {1, 1, 0, 6}), {1, 0x00, 0}},
        ReplyCase{"DspUnknownCommand", Dsp({0x2F, 0x00}), {1, 0x00, 0}},
        ReplyCase{"OtherReportId", Report(3, {0x02, 0x01, 0x01}), {}}),
    [](const auto &info) { return std::string(info.param.name); });

// With free bytes on, every byte of a reply that no host reads is drawn
// anew for each reply, and the bytes a host reads stay as they were: the
// success test's byte, the length a copy follows, the data.
struct FreeBytesCase {
    const char *name;
    Bytes request;
    std::vector<int> kept; // report bytes (report ID first) that stay
};

class HeadsetModelFreeBytes : public ::testing::TestWithParam<FreeBytesCase>
{
};

TEST_P(HeadsetModelFreeBytes, VaryAllButWhatIsRead)
{
    const FreeBytesCase &c = GetParam();
    // Both models get the same request, but only one draws its free bytes. Comparing with the
    // fixed model finds bytes that did not vary, and comparing two replies of the varied one finds
    // bytes not drawn anew.
    HeadsetModel fixed, varied;
    varied.SetFreeBytes(2718);
    const Bytes before = Send(fixed, c.request).report;
    const Bytes first = Send(varied, c.request).report;
    const Bytes second = Send(varied, c.request).report;
    ASSERT_EQ(before.size(), HeadsetModel::kReportSize);
    ASSERT_EQ(first.size(), HeadsetModel::kReportSize);
    int changed = 0, redrawn = 0, free = 0;
    for (int i = 0; i < static_cast<int>(HeadsetModel::kReportSize); ++i) {
        if (std::find(c.kept.begin(), c.kept.end(), i) != c.kept.end()) {
            EXPECT_EQ(first[i], before[i]) << "byte " << i;
            EXPECT_EQ(second[i], before[i]) << "byte " << i;
            continue;
        }
        ++free;
        changed += first[i] != before[i];
        redrawn += second[i] != first[i];
    }
    // A drawn byte equals the fixed one (or the one before) once in 256.
    EXPECT_GE(changed, free - 3);
    EXPECT_GE(redrawn, free - 3);
}

std::vector<int> From(int first, int count, std::vector<int> before)
{
    // Adds count consecutive positions to the given ones: From(5, 12, {0, 2}) yields 0, 2 and 5 to
    // 16, the twelve characters of the serial number. Positions count the report ID, so they are
    // one higher than the response bytes named in the table.
    for (int i = first; i < first + count; ++i)
        before.push_back(i);
    return before;
}

INSTANTIATE_TEST_SUITE_P(
    Requests, HeadsetModelFreeBytes,
    ::testing::Values(
        // L, and the version in response bytes 5 to 7 (not the status nor the echo).
        FreeBytesCase{"McuVersion", Mcu({0x55, 0x03, 0x00, 0x02, 0x01}), {0, 2, 6, 7, 8}},
        // L, and L - 2 bytes of text from response byte 4.
        FreeBytesCase{"McuSerial", Mcu({0x55, 0x02, 0x00, 0x03}), From(5, 12, {0, 2})},
        FreeBytesCase{"McuModel", Mcu({0x55, 0x02, 0x00, 0x04}), {0, 2, 5, 6, 7}},
        // Any answer will do.
        FreeBytesCase{"McuStart", Mcu({0x55, 0x02, 0x00, 0x28}), {0}},
        // The status alone.
        FreeBytesCase{"McuFinishWithoutEnd", Mcu({0x55, 0x02, 0x00, 0x2F}), {0, 4}},
        FreeBytesCase{"McuDataBeforeStart", McuLine(kEof, true), {0, 4}},
        // The 13-byte image header from response byte 2; no acknowledgement.
        FreeBytesCase{"DspVersionSlot1", Dsp({0x02, 0x01, 0x01}), From(3, 13, {0})},
        // The acknowledgement alone.
        FreeBytesCase{"DspStartSlot2", Dsp({0x28, 0x01, 0x02}), {0, 1}},
        FreeBytesCase{"DspDataBeforeStart", Dsp({0x2A, 0x01, 0x42}), {0, 1}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(HeadsetModel, SlotInfoCarriesValidityAndVersion)
{
    HeadsetSettings settings;
    // The array counts from 0 and the slots from 1: dsp[0] is slot 1.
    settings.dsp[0] = {true, {1, 2, 3, 4}};
    settings.dsp[1] = {false, {}};
    HeadsetModel model(settings);

    const auto valid = Send(model, Dsp({0x02, 0x01, 0x01}));
    EXPECT_EQ(valid.report[3], 0x56);
    EXPECT_EQ(Bytes(valid.report.begin() + 12, valid.report.begin() + 16), (Bytes{1, 2, 3, 4}));

    const auto invalid = Send(model, Dsp({0x02, 0x01, 0x02}));
    // An invalid slot is still acknowledged and shows as 13 bytes of 0xFF, whereas a slot that
    // does not exist, like slot 3 in the reply table, gets 0x00.
    EXPECT_EQ(invalid.report[1], 0xAA);
    EXPECT_EQ(Bytes(invalid.report.begin() + 3, invalid.report.begin() + 16), Bytes(13, 0xFF));
}

TEST(HeadsetModel, DspDownloadRewritesOnlyItsSlot)
{
    HeadsetModel model;
    const std::string slot1Before = StateWriter::Sha256(model.Slot(1).content.data(), model.Slot(1).content.size());

    Bytes image(200);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < image.size(); ++i) {
        // The pattern wraps at 256, and the sum adds the wrapped bytes, which are what the model
        // receives.
        image[i] = static_cast<std::uint8_t>(i * 7 + 3);
        sum += image[i];
    }
    EXPECT_EQ(Send(model, Dsp({0x28, 0x01, 0x02})).report[1], 0xAA);
    EXPECT_FALSE(model.Slot(2).valid) << "a slot being rewritten is invalid";
    // A packet carries at most 61 bytes, so the 200 go as 61, 61, 61 and 17.
    for (std::size_t at = 0; at < image.size(); at += 61) {
        const std::size_t n = std::min<std::size_t>(61, image.size() - at);
        EXPECT_EQ(Send(model, DspData(image.data() + at, n)).report[1], 0xAA) << "packet at " << at;
    }
    EXPECT_EQ(Send(model, DspEnd(sum, {1, 1, 0, 6})).report[1], 0xAA);

    EXPECT_TRUE(model.Slot(2).valid);
    EXPECT_EQ(model.Slot(2).content, image);
    EXPECT_EQ(model.Slot(2).version, (std::array<std::uint8_t, 4>{1, 1, 0, 6}));
    EXPECT_EQ(StateWriter::Sha256(model.Slot(1).content.data(), model.Slot(1).content.size()), slot1Before);
    EXPECT_TRUE(model.Slot(1).valid);

    const auto info = Send(model, Dsp({0x02, 0x01, 0x02}));
    EXPECT_EQ(info.report[3], 0x56);
    EXPECT_EQ(info.report[4], 200); // size, little-endian
    EXPECT_EQ(Bytes(info.report.begin() + 12, info.report.begin() + 16), (Bytes{1, 1, 0, 6}));
}

TEST(HeadsetModel, DspWrongChecksumLeavesTheSlotInvalid)
{
    HeadsetModel model;
    const std::uint8_t bytes[3] = {0x01, 0x02, 0xFF};
    Send(model, Dsp({0x28, 0x01, 0x01}));
    Send(model, DspData(bytes, 3));
    // The bytes add up to 1 + 2 + 255 = 0x102, so 0x103 is wrong by one.
    EXPECT_EQ(Send(model, DspEnd(0x103, {1, 1, 0, 6})).report[1], 0x00);
    EXPECT_FALSE(model.Slot(1).valid);
    EXPECT_EQ(Send(model, Dsp({0x02, 0x01, 0x01})).report[3], 0xFF);
    // The download is over: another END is refused even with the right sum.
    EXPECT_EQ(Send(model, DspEnd(0x102, {1, 1, 0, 6})).report[1], 0x00);
}

TEST(HeadsetModel, DspRefusesBadPacketLengthsAndLostDownloads)
{
    HeadsetModel model;
    Send(model, Dsp({0x28, 0x01, 0x02}));
    const Bytes sixtyTwo(62, 0x10);
    EXPECT_EQ(Send(model, DspData(sixtyTwo.data(), 0)).report[1], 0x00);
    // The count byte alone decides: 0 and 62 are refused, 61 is the largest allowed. The refusals
    // do not end the download, as the full packet after them is accepted.
    EXPECT_EQ(Send(model, Dsp({0x2A, 62})).report[1], 0x00);
    EXPECT_EQ(Send(model, DspData(sixtyTwo.data(), 61)).report[1], 0xAA);
    model.PowerDown(); // unplugged: the download is lost
    model.PowerUp();
    EXPECT_EQ(Send(model, DspData(sixtyTwo.data(), 1)).report[1], 0x00);
    // The start had already made the slot invalid, and losing the download does not bring the old
    // content back.
    EXPECT_FALSE(model.Slot(2).valid);
}

TEST(HeadsetModel, McuDownloadRebootsIntoTheMarkedVersion)
{
    HeadsetModel model;
    const auto [end, finish] = McuDownload(model, {MarkerRecord(1, 1, 6), HexRecord(0x10, 0, {1, 2, 3, 4, 5, 6}), kEof});
    EXPECT_EQ(end, 0x69);
    EXPECT_EQ(finish, 0x00);
    EXPECT_EQ(model.Reboots(), 1u);
    // Until it is powered again the old MCU is in charge, and silent.
    EXPECT_EQ(model.McuVersion(), (std::array<std::uint8_t, 3>{1, 1, 5}));
    EXPECT_TRUE(Send(model, Mcu({0x55, 0x03, 0x00, 0x02, 0x01})).report.empty());
    model.PowerDown();
    model.PowerUp();
    EXPECT_EQ(model.McuVersion(), (std::array<std::uint8_t, 3>{1, 1, 6}));
    EXPECT_EQ(Send(model, Mcu({0x55, 0x03, 0x00, 0x02, 0x01})).report[8], 6);
}

TEST(HeadsetModel, FinishAnswerComesWithTheRebootEffect)
{
    HeadsetModel model;
    Send(model, Mcu({0x55, 0x02, 0x00, 0x28}));
    // The end record alone, flagged as last, is a complete download, so FINISH reboots even though
    // no data was sent.
    Send(model, McuLine(kEof, true));
    Send(model, Mcu({0x55, 0x02, 0x00, 0x2B}));
    const auto finish = Send(model, Mcu({0x55, 0x02, 0x00, 0x2F}));
    EXPECT_EQ(finish.effect, Effect::Reboot);
    EXPECT_EQ(finish.report[4], 0x00);
    model.PowerUp();
    EXPECT_EQ(model.McuVersion(), (std::array<std::uint8_t, 3>{1, 1, 5})) << "no marker: the version stays";
}

// An MCU download that must not complete. Lines are refused one by one in some cases; in those
// with badLine -1 each line is accepted and only the whole is lacking.
struct McuCase {
    const char *name;
    std::vector<std::string> lines;
    bool flagLast;
    int badLine; // index of the line answered with status 1, or -1
};

class HeadsetModelMcuFailures : public ::testing::TestWithParam<McuCase>
{
};

TEST_P(HeadsetModelMcuFailures, EndIsNotCompleteAndFinishRefused)
{
    const McuCase &c = GetParam();
    HeadsetModel model;
    Send(model, Mcu({0x55, 0x02, 0x00, 0x28}));
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        const auto out = Send(model, McuLine(c.lines[i], c.flagLast && i + 1 == c.lines.size()));
        // The index is made an int so that it can be compared with -1, which matches no line.
        EXPECT_EQ(out.report[4], static_cast<int>(i) == c.badLine ? 0x01 : 0x00) << "line " << i;
    }
    EXPECT_EQ(Send(model, Mcu({0x55, 0x02, 0x00, 0x2B})).report[4], 0x00);
    const auto finish = Send(model, Mcu({0x55, 0x02, 0x00, 0x2F}));
    EXPECT_EQ(finish.report[4], 0x01);
    EXPECT_EQ(finish.effect, Effect::None);
    EXPECT_EQ(model.Reboots(), 0u);
}

// CountMismatch announces four data bytes, but the fourth is the last in the record, which leaves
// none for the checksum. A line must come without its CR. Completion needs both the end record and
// the last flag: NoLastFlag and NoEndOfFileRecord each lack one. Once the end record is in, a
// further line is refused.
INSTANTIATE_TEST_SUITE_P(
    Downloads, HeadsetModelMcuFailures,
    ::testing::Values(
        McuCase{"ChecksumError", {MarkerRecord(1, 1, 6), HexRecord(0x10, 0, {1, 2, 3}, true), kEof}, true, 1},
        McuCase{"NotHex", {MarkerRecord(1, 1, 6), ":0300100001020X00", kEof}, true, 1},
        McuCase{"CountMismatch", {":0400000001020304", kEof}, true, 0},
        McuCase{"TrailingCarriageReturn", {kEof + "\r"}, true, 0},
        McuCase{"NoLastFlag", {MarkerRecord(1, 1, 6), kEof}, false, -1},
        McuCase{"NoEndOfFileRecord", {MarkerRecord(1, 1, 6)}, true, -1},
        McuCase{"LineAfterEndOfFile", {kEof, MarkerRecord(1, 1, 6)}, true, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(HeadsetModel, EmbeddedImagesGoThroughWhole)
{
    const std::string hex = ReadFile(TALVO_MCU_IMAGE);
    const std::string dsp = ReadFile(TALVO_DSP_IMAGE);
    ASSERT_EQ(dsp.size(), 539096u);
    ASSERT_FALSE(hex.empty());

    HeadsetModel model;
    // DSP into slot 1, 61 bytes a packet.
    std::uint32_t sum = 0;
    // Read as unsigned char, bytes from 0x80 up add to the sum; as signed char they would lower
    // it.
    for (unsigned char c : dsp)
        sum += c;
    Send(model, Dsp({0x28, 0x01, 0x01}));
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(dsp.data());
    // Refusals are counted and checked once after the loop, so a broken download gives one failure
    // and not thousands.
    unsigned naks = 0;
    for (std::size_t at = 0; at < dsp.size(); at += 61)
        naks += Send(model, DspData(bytes + at, std::min<std::size_t>(61, dsp.size() - at))).report[1] != 0xAA;
    EXPECT_EQ(naks, 0u);
    EXPECT_EQ(Send(model, DspEnd(sum, {1, 1, 0, 6})).report[1], 0xAA);
    EXPECT_EQ(StateWriter::Sha256(model.Slot(1).content.data(), model.Slot(1).content.size()),
              StateWriter::Sha256(dsp.data(), dsp.size()));
    // 8837 full packets carry 539057 bytes, and one more takes the last 39.
    EXPECT_EQ(Counter(model, "dsp.data"), 8838u);

    // MCU, one line a packet, CR LF stripped.
    std::vector<std::string> lines;
    std::istringstream in(hex);
    // getline removes the LF and substr the CR, because the model refuses a line that still has
    // one.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(0, line.size() - 1));
    ASSERT_EQ(lines.size(), 2839u);
    const auto [end, finish] = McuDownload(model, lines);
    EXPECT_EQ(end, 0x69);
    EXPECT_EQ(finish, 0x00);
    // The lines went in without CR LF, yet the hash must equal that of the file with them, so
    // McuImageSha256 has to account for the line ends.
    EXPECT_EQ(StateWriter::McuImageSha256(model), StateWriter::Sha256(hex.data(), hex.size()));
    model.PowerUp();
    EXPECT_EQ(model.McuVersion(), (std::array<std::uint8_t, 3>{1, 1, 6}));
}

TEST(HeadsetModel, CountsEveryCommandReceived)
{
    HeadsetModel model;
    Send(model, Mcu({0x55, 0x03, 0x00, 0x02, 0x01}));
    Send(model, Mcu({0x55, 0x03, 0x00, 0x02, 0x01}));
    Send(model, Dsp({0x02, 0x01, 0x01}));
    Send(model, Dsp({0x2A, 0x01, 0x00})); // refused, still received
    // 0x55 opens an MCU frame, but in a DSP report the first byte is the command, and this one is
    // not known.
    Send(model, Dsp({0x55}));
    EXPECT_EQ(Counter(model, "mcu.version"), 2u);
    EXPECT_EQ(Counter(model, "dsp.version"), 1u);
    EXPECT_EQ(Counter(model, "dsp.data"), 1u);
    EXPECT_EQ(Counter(model, "dsp.unknown"), 1u);
    // A command never received is still listed, with 0; if it were missing, Counter would return
    // its largest value and fail here.
    EXPECT_EQ(Counter(model, "mcu.serial"), 0u);
    model.Reset(HeadsetSettings());
    EXPECT_EQ(Counter(model, "mcu.version"), 0u);
}

} // namespace

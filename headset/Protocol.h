#pragma once

#include <array>
#include <cstdint>

// The headset's wire format, named once: its two command channels, the
// frames of their requests and replies, and the fields a reply carries.
// Builders make the fixed requests; parsers take a reply as the link
// delivered it (the bytes after the report ID, as many as the device sent)
// and read a field only when the reply holds it, tracing the reply that
// does not. The simulator (sim/HeadsetModel) keeps constants of its own on
// purpose: it is a second, independent model of the headset, so that a
// mistake here is not copied there and shows in the tests.
class Protocol
{
public:
    // Report IDs of the two command channels.
    static constexpr std::uint8_t kDspChannel = 1;
    static constexpr std::uint8_t kMcuChannel = 2;

    // Command codes; the same code means the same step on both channels.
    static constexpr std::uint8_t GET_VERSION = 0x02;
    static constexpr std::uint8_t GET_SERIAL_NUMBER = 0x03;
    static constexpr std::uint8_t GET_MODEL_NUMBER = 0x04;
    static constexpr std::uint8_t START_DOWNLOAD = 0x28;
    static constexpr std::uint8_t DATA_PACKET = 0x2A;
    static constexpr std::uint8_t END_DOWNLOAD = 0x2B;
    static constexpr std::uint8_t FINISH_DOWNLOAD = 0x2F;

    // First byte of every MCU request; the DSP's acknowledgement; the MCU
    // status of success, and the one that answers END_DOWNLOAD.
    static constexpr std::uint8_t kMcuFrame = 0x55;
    static constexpr std::uint8_t kDspAck = 0xAA;
    static constexpr std::uint8_t kMcuOk = 0x00;
    static constexpr std::uint8_t kMcuEndStatus = 0x69;

    // Image bytes in one DSP DATA_PACKET; MCU image bytes counted as one
    // unit of progress.
    static constexpr std::uint32_t kDspPacketBytes = 61;
    static constexpr std::uint32_t kMcuUnitBytes = 43;

    // Reply fields, as offsets after the report ID. DSP: the acknowledgement,
    // then data from byte 2 (a slot's 13-byte image header). MCU: byte 1
    // counts the bytes after it, byte 3 is the status, texts start at byte 4,
    // and the version query's reply is taken from byte 3, its slots being
    // bytes 5 to 7.
    //
    // A reply is judged by the bytes its command reads and by nothing else:
    // the one byte the success test of its command looks at (none for the
    // queries and the MCU's START_DOWNLOAD, which succeed on any reply), the
    // length byte where a copy depends on it, and the data copied. Every
    // other byte is the headset's own business and may hold anything; a
    // reply to another program or a late one is kept out by the link (one
    // exchange at a time per headset, the report ID, the queue emptied
    // first), never by looking at such bytes. The rules of every command,
    // with the bytes read and the bytes free, are tabled and checked in
    // tests/headset/ProtocolTest.cpp.
    static constexpr std::uint32_t kDspAckAt = 0;
    static constexpr std::uint32_t kDspDataAt = 2;
    static constexpr std::uint32_t kDspImageHeaderBytes = 13;
    static constexpr std::uint32_t kMcuLengthAt = 1;
    static constexpr std::uint32_t kMcuStatusAt = 3;
    static constexpr std::uint32_t kMcuTextAt = 4;
    static constexpr std::uint32_t kMcuVersionFrom = 3;
    static constexpr std::uint32_t kMcuVersionLastSlotAt = 7;
    static constexpr std::uint32_t kMaxText = 16;
    static constexpr std::uint32_t kMaxVersionReply = 20;

    // A request: the bytes after the report ID, and how many of them go out.
    struct Request
    {
        std::array<std::uint8_t, 64> bytes{};
        std::uint32_t count = 0;
    };
    // A reply as the link delivered it.
    struct Reply
    {
        const std::uint8_t *bytes = nullptr;
        std::uint32_t length = 0;
    };

    // 55 02 00 CODE: the MCU's text queries, START, END and FINISH.
    static Request McuCommand(std::uint8_t code);
    // 55 03 00 02 01: the MCU's version.
    static Request McuVersionQuery();
    // CODE 01 SLOT: the DSP's image header query and START_DOWNLOAD.
    static Request DspSlotCommand(std::uint8_t code, int slot);
    // 2A N, then N image bytes (at most kDspPacketBytes): a DSP
    // DATA_PACKET into PACKET, always sent as 63 bytes. The bytes after a
    // short payload are left as PACKET held them (those of the packet
    // before, when one request is used for the whole image): they carry no
    // meaning.
    static void DspDataPacket(Request &packet, const std::uint8_t *payload, std::uint32_t n);
    // 2B 08, the image's byte sum (little-endian), the new version's four
    // bytes: the DSP's END_DOWNLOAD.
    static Request DspEndDownload(std::uint32_t checksum, const std::array<std::uint8_t, 4> &newVersion);
    // The longest text line an MCU DATA_PACKET carries.
    static constexpr std::uint32_t kMaxMcuLine = 58;
    // 55, N + 3, 00, 2A, LAST, then the N characters of LINE and a zero: an
    // MCU DATA_PACKET into PACKET (N at most kMaxMcuLine), N + 5 bytes sent.
    static void McuDataPacket(Request &packet, const std::uint8_t *line, std::uint32_t n, bool last);

    // 1 when REPLY holds NEEDED bytes; otherwise traces the reply to CODE
    // as too short and returns 0.
    static int Holds(std::uint8_t code, const Reply &reply, std::uint32_t needed);
    // The MCU text of a model or serial query (CODE) into TEXT: L - 2 bytes
    // from byte 4, of which the first 16 are kept; none when L is below 2.
    // 0 only when the reply is cut before the bytes its length byte counts.
    static int McuText(std::uint8_t code, const Reply &reply, std::uint8_t text[kMaxText]);
    // The MCU version reply into BUFFER: L bytes from byte 3, of which the
    // first 20 are kept, so that the version's slots are BUFFER[2..4]. 0
    // when L stops before the last slot (L below 5) or the reply is cut
    // before the bytes L counts.
    static int McuVersionReply(const Reply &reply, std::uint8_t buffer[kMaxVersionReply]);
    // The 13-byte image header from byte 2 of a DSP reply.
    static int DspImageHeader(const Reply &reply, std::uint8_t header[kDspImageHeaderBytes]);
    // 1 when the DSP reply to CODE acknowledges it.
    static int DspAcknowledged(std::uint8_t code, const Reply &reply);
    // 1 when the MCU reply to CODE has STATUS in its status byte.
    static int McuStatusIs(std::uint8_t code, const Reply &reply, std::uint8_t status);
};

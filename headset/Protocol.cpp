/*
 * Lays out request bytes for the two command channels and picks the wanted fields out of replies,
 * keeping no state between calls. Builders fill a Request from the byte after the report ID and
 * set how many bytes go out. Parsers pass through Holds before they touch a field, so a short
 * reply ends in 0 rather than in a read past its end.
 */
#include "headset/Protocol.h"

#include "headset/CommandsTrace.h"

#include <algorithm>
#include <cstring>

Protocol::Request Protocol::McuCommand(std::uint8_t code)
{
    Request r;
    r.bytes[0] = kMcuFrame;
    // Byte 1 counts the bytes that follow it, here 00 and the code, so count is that number plus
    // 2. McuVersionQuery adds one byte and must raise both: 3 and 5.
    r.bytes[1] = 0x02;
    r.bytes[2] = 0x00;
    r.bytes[3] = code;
    r.count = 4;
    return r;
}

Protocol::Request Protocol::McuVersionQuery()
{
    Request r = McuCommand(GET_VERSION);
    r.bytes[1] = 0x03;
    r.bytes[4] = 0x01;
    r.count = 5;
    return r;
}

Protocol::Request Protocol::DspSlotCommand(std::uint8_t code, int slot)
{
    Request r;
    r.bytes[0] = code;
    r.bytes[1] = 0x01;
    r.bytes[2] = static_cast<std::uint8_t>(slot);
    r.count = 3;
    return r;
}

void Protocol::DspDataPacket(Request &packet, const std::uint8_t *payload, std::uint32_t n)
{
    Q_ASSERT(n <= kDspPacketBytes);
    packet.bytes[0] = DATA_PACKET;
    packet.bytes[1] = static_cast<std::uint8_t>(n);
    std::memcpy(packet.bytes.data() + 2, payload, n);
    // The two leading bytes and 61 of payload make 63. With N = 10 the image fills bytes 2 to 11,
    // and only byte 1 tells the receiver where it stops.
    packet.count = 63;
}

Protocol::Request Protocol::DspEndDownload(std::uint32_t checksum, const std::array<std::uint8_t, 4> &newVersion)
{
    Request r;
    r.bytes[0] = END_DOWNLOAD;
    r.bytes[1] = 0x08;
    // Lowest byte first: a sum of 0x12345678 goes out as 78 56 34 12 in bytes 2 to 5.
    for (int b = 0; b < 4; ++b)
        r.bytes[2 + b] = static_cast<std::uint8_t>(checksum >> (8 * b));
    std::memcpy(r.bytes.data() + 6, newVersion.data(), 4);
    r.count = 10;
    return r;
}

void Protocol::McuDataPacket(Request &packet, const std::uint8_t *line, std::uint32_t n, bool last)
{
    Q_ASSERT(n <= kMaxMcuLine);
    packet.bytes[0] = kMcuFrame;
    // The 3 stands for bytes 2 to 4, ahead of the text. For the longest line, 58, this is 61 and
    // 63 bytes go out; the closing zero lands in byte 63, the last of the array, and is not
    // counted.
    packet.bytes[1] = static_cast<std::uint8_t>(n + 3);
    packet.bytes[2] = 0x00;
    packet.bytes[3] = DATA_PACKET;
    packet.bytes[4] = last ? 0x01 : 0x00;
    std::memcpy(packet.bytes.data() + 5, line, n);
    packet.bytes[5 + n] = 0;
    packet.count = n + 5;
}

int Protocol::Holds(std::uint8_t code, const Reply &reply, std::uint32_t needed)
{
    // The bytes a reply lacks would otherwise be read as zeros: a version of
    // 00.00.00, an invalid image, an acknowledgement.
    if (reply.length >= needed)
        return 1;
    qCDebug(lcCommands, "Reply to command 0x%02X is %u bytes, shorter than the %u it must carry - rejected", code,
            reply.length, needed);
    return 0;
}

int Protocol::McuText(std::uint8_t code, const Reply &reply, std::uint8_t text[kMaxText])
{
    if (!Holds(code, reply, kMcuLengthAt + 1))
        return 0;
    const int length = reply.bytes[kMcuLengthAt];
    // The length also counts bytes 2 and 3, ahead of the text. L = 10 means 8 characters and a
    // reply of at least 12 bytes; L = 20 means 18, of which 16 are copied. Below 2 nothing is
    // copied and the result is still 1, so TEXT keeps what the caller put there.
    const std::uint32_t carried = length > 2 ? static_cast<std::uint32_t>(length - 2) : 0;
    if (carried && !Holds(code, reply, kMcuTextAt + carried))
        return 0;
    if (carried > kMaxText)
        qCDebug(lcCommands, "Reply to command 0x%02X carries %u bytes of text - the first %u kept", code, carried,
                kMaxText);
    std::memcpy(text, reply.bytes + kMcuTextAt, std::min(carried, kMaxText));
    return 1;
}

int Protocol::McuVersionReply(const Reply &reply, std::uint8_t buffer[kMaxVersionReply])
{
    if (!Holds(GET_VERSION, reply, kMcuLengthAt + 1))
        return 0;
    // Counting from byte 3, L = 5 ends just after byte 7 and passes (3 + 5 = 8), while L = 4 gives
    // 7 and is rejected.
    const std::uint32_t length = reply.bytes[kMcuLengthAt];
    // The version is bytes 5 to 7: a length that stops before them carries
    // no version.
    if (kMcuVersionFrom + length <= kMcuVersionLastSlotAt) {
        qCDebug(lcCommands, "Reply to command 0x%02X carries a length of %u - rejected", GET_VERSION, length);
        return 0;
    }
    if (!Holds(GET_VERSION, reply, kMcuVersionFrom + length))
        return 0;
    std::memcpy(buffer, reply.bytes + kMcuVersionFrom, std::min(length, kMaxVersionReply));
    return 1;
}

int Protocol::DspImageHeader(const Reply &reply, std::uint8_t header[kDspImageHeaderBytes])
{
    if (!Holds(GET_VERSION, reply, kDspDataAt + kDspImageHeaderBytes))
        return 0;
    std::memcpy(header, reply.bytes + kDspDataAt, kDspImageHeaderBytes);
    return 1;
}

int Protocol::DspAcknowledged(std::uint8_t code, const Reply &reply)
{
    // Holds must come first: it keeps an empty reply from being read. A reply that is long enough
    // but has another byte here gives 0 without a trace.
    return Holds(code, reply, kDspAckAt + 1) && reply.bytes[kDspAckAt] == kDspAck ? 1 : 0;
}

int Protocol::McuStatusIs(std::uint8_t code, const Reply &reply, std::uint8_t status)
{
    return Holds(code, reply, kMcuStatusAt + 1) && reply.bytes[kMcuStatusAt] == status ? 1 : 0;
}

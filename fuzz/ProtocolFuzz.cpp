// Fuzz target: the reply parsers of the wire format, each on any reply of
// any length, the reply in a heap buffer of exactly its length (so that a
// read past it is caught) and every output buffer sized exactly. Besides
// staying inside its buffers, each parser must accept exactly the replies
// that hold what it reads, and copy exactly those bytes: it judges a reply
// by the bytes its command reads, never by the others (they are free).
//
// Input: the first byte picks the parser (and, for the status check, the
// status expected); the rest is the reply, the bytes after the report ID.
#include "headset/Protocol.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// BUFFER holds COPIED bytes of REPLY from FROM, zero after them.
void CheckCopy(const std::uint8_t *buffer, std::size_t size, const std::uint8_t *reply, std::size_t from,
               std::size_t copied)
{
    for (std::size_t i = 0; i < size; ++i)
        Check(buffer[i] == (i < copied ? reply[from + i] : 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0 || size > 1 + 64)
        return 0;
    const std::uint8_t pick = data[0];
    const std::uint32_t length = static_cast<std::uint32_t>(size - 1);
    auto bytes = std::make_unique<std::uint8_t[]>(length ? length : 1);
    std::memcpy(bytes.get(), data + 1, length);
    const Protocol::Reply reply{bytes.get(), length};
    const std::uint8_t *r = bytes.get();
    const int l = length >= 2 ? r[1] : -1; // the MCU length byte, when there

    switch (pick % 5) {
    case 0: { // model or serial text: L - 2 bytes from byte 4 (none below 2), the first 16 kept
        auto text = std::make_unique<std::uint8_t[]>(Protocol::kMaxText);
        std::memset(text.get(), 0, Protocol::kMaxText);
        const int ok = Protocol::McuText(Protocol::GET_MODEL_NUMBER, reply, text.get());
        const std::size_t carried = l > 2 ? std::size_t(l - 2) : 0;
        const bool expected = l >= 0 && (carried == 0 || length >= 4 + carried);
        Check(ok == (expected ? 1 : 0));
        CheckCopy(text.get(), Protocol::kMaxText, r, 4, expected ? std::min<std::size_t>(carried, 16) : 0);
        break;
    }
    case 1: { // MCU version: L bytes from byte 3, reaching byte 7; the first 20 kept
        auto buffer = std::make_unique<std::uint8_t[]>(Protocol::kMaxVersionReply);
        std::memset(buffer.get(), 0, Protocol::kMaxVersionReply);
        const int ok = Protocol::McuVersionReply(reply, buffer.get());
        const bool expected = l >= 5 && length >= std::uint32_t(l) + 3;
        Check(ok == (expected ? 1 : 0));
        CheckCopy(buffer.get(), Protocol::kMaxVersionReply, r, 3, expected ? std::min<std::size_t>(l, 20) : 0);
        break;
    }
    case 2: { // a DSP slot's image header
        auto header = std::make_unique<std::uint8_t[]>(Protocol::kDspImageHeaderBytes);
        std::memset(header.get(), 0, Protocol::kDspImageHeaderBytes);
        const int ok = Protocol::DspImageHeader(reply, header.get());
        Check(ok == (length >= 15 ? 1 : 0));
        CheckCopy(header.get(), Protocol::kDspImageHeaderBytes, r, 2, ok ? 13 : 0);
        break;
    }
    case 3: // a DSP acknowledgement
        Check(Protocol::DspAcknowledged(Protocol::DATA_PACKET, reply) == (length >= 1 && r[0] == 0xAA ? 1 : 0));
        break;
    default: { // an MCU status
        const std::uint8_t status = pick & 0x80 ? Protocol::kMcuEndStatus : Protocol::kMcuOk;
        Check(Protocol::McuStatusIs(Protocol::END_DOWNLOAD, reply, status) ==
              (length >= 4 && r[3] == status ? 1 : 0));
        break;
    }
    }
    return 0;
}

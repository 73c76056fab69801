/*
 * Simulates a headset with two firmware slots on its DSP channel and one firmware version on its
 * MCU channel. HandleOutputReport takes one output report, counts it, asks the fault table about
 * it, and hands it to HandleDsp or HandleMcu for a reply and a possible effect. Downloads run
 * start, data, end on both channels, and the MCU needs a finish as well, which begins a reboot.
 * From then on reports go unanswered until PowerUp, which also puts a new MCU version in force.
 */
#include "sim/HeadsetModel.h"

#include <algorithm>
#include <cstring>

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

struct HexRecord {
    std::uint8_t type = 0;
    std::uint16_t address = 0;
    std::vector<std::uint8_t> data;
};

// One Intel HEX record, ":" then count, address, type, data and checksum as
// pairs of hex digits, nothing before or after. False unless well-formed with
// a matching checksum and a length that fits its type.
bool ParseHexRecord(const char *text, std::size_t size, HexRecord *record)
{
    // The shortest record is the colon and five bytes in ten digits, 11 characters. An even size
    // would leave half a pair, and text[i + 1] would run past the end.
    if (size < 11 || text[0] != ':' || (size - 1) % 2 != 0)
        return false;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 1; i < size; i += 2) {
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    const std::size_t count = bytes[0];
    // Five bytes surround the data: count, two of address, type and checksum.
    if (bytes.size() != count + 5)
        return false;
    // The checksum makes all bytes add up to zero modulo 256. For ":00000001FF" the sum is 01 + FF
    // = 0x100, which wraps to 0.
    std::uint8_t sum = 0;
    for (std::uint8_t b : bytes)
        sum = static_cast<std::uint8_t>(sum + b);
    if (sum != 0)
        return false;
    record->address = static_cast<std::uint16_t>(bytes[1] << 8 | bytes[2]);
    record->type = bytes[3];
    record->data.assign(bytes.begin() + 4, bytes.end() - 1);
    switch (record->type) {
    case 0x00: return true;
    case 0x01: return count == 0;
    case 0x02:
    case 0x04: return count == 2;
    case 0x03:
    case 0x05: return count == 4;
    default: return false;
    }
}

// An MCU image must begin with these bytes for FINISH_DOWNLOAD to take a version from it.
constexpr std::uint8_t kMarker[4] = {'Q', 'Z', '7', 'M'};

} // namespace

HeadsetModel::HeadsetModel(const HeadsetSettings &settings)
{
    Reset(settings);
}

// Restores the settings, seeded slot contents and idle download state. The fault table and the
// free-byte generator are not touched, so both carry on across a reset.
void HeadsetModel::Reset(const HeadsetSettings &settings)
{
    m_model = settings.model;
    m_serial = settings.serial;
    m_mcu = settings.mcu;
    for (int slot = 1; slot <= 2; ++slot) {
        m_slots[slot - 1].content = SeedContent(slot);
        SetDspSlot(slot, settings.dsp[slot - 1]);
    }
    m_counters.fill(0);
    m_reboots = 0;
    m_rebooting = false;
    m_dspTarget = 0;
    m_dspSum = 0;
    m_dspPackets = 0;
    m_mcuActive = m_mcuBad = m_mcuLastSeen = m_mcuEofSeen = m_mcuEndAccepted = false;
    m_mcuPackets = 0;
    m_mcuBase = 0;
    m_mcuLines.clear();
    m_mcuHead.fill(0);
    m_mcuHeadMask = 0;
    m_pendingMcu.reset();
}

// The content depends on the slot number alone, so each reset gives the same bytes and the same
// sums in SlotInfo. Unsigned arithmetic wraps modulo 2^32, and the top byte is taken because the
// low bits of such a generator repeat quickly.
std::vector<std::uint8_t> HeadsetModel::SeedContent(int slot)
{
    std::vector<std::uint8_t> content(kSlotSeedSize);
    std::uint32_t state = 0x5107u + static_cast<std::uint32_t>(slot) * 0x9E3779B9u;
    for (auto &b : content) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return content;
}

// Changes the header only; the content stays. An invalid slot gets an all-0xFF version, as after
// START_DOWNLOAD.
void HeadsetModel::SetDspSlot(int slot, const HeadsetSettings::DspSlot &value)
{
    DspSlot &s = m_slots[slot == 2 ? 1 : 0];
    s.valid = value.valid;
    if (value.valid)
        s.version = value.version;
    else
        s.version.fill(0xFF);
}

// Size and sum are worked out from the content on each call, so they follow whatever a download
// has stored. A size of 0x00012345 goes out as 45 23 01 00 in info[1] to info[4].
std::array<std::uint8_t, 13> HeadsetModel::SlotInfo(int slot) const
{
    std::array<std::uint8_t, 13> info;
    const DspSlot &s = Slot(slot);
    if (!s.valid) {
        info.fill(0xFF); // an erased header
        return info;
    }
    // 'V', the image size and its byte sum (both little-endian), the version.
    const std::uint32_t size = static_cast<std::uint32_t>(s.content.size());
    std::uint32_t sum = 0;
    for (std::uint8_t b : s.content)
        sum += b;
    info[0] = 0x56;
    for (int i = 0; i < 4; ++i) {
        info[1 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        info[5 + i] = static_cast<std::uint8_t>(sum >> (8 * i));
        info[9 + i] = s.version[i];
    }
    return info;
}

std::vector<std::pair<std::string, unsigned>> HeadsetModel::Counters() const
{
    // Names and m_counters are paired by index, so the order here must follow the counter indices.
    static const char *const names[CounterCount] = {
        "dsp.version", "dsp.start", "dsp.data",  "dsp.end",    "mcu.version", "mcu.serial",  "mcu.model",
        "mcu.start",   "mcu.data",  "mcu.end",   "mcu.finish", "dsp.unknown", "mcu.unknown",
    };
    std::vector<std::pair<std::string, unsigned>> out;
    for (int i = 0; i < CounterCount; ++i)
        out.emplace_back(names[i], m_counters[i]);
    return out;
}

// A zero seed turns the variation off. Otherwise the seed fills the upper half of the state and
// the stream the lower, so one seed can give several different sequences.
void HeadsetModel::SetFreeBytes(std::uint32_t seed, unsigned stream)
{
    m_freeBytes = seed ? (std::uint64_t(seed) << 32 | stream) ^ 0x6A09E667F3BCC909ull : 0;
}

// Overwrites the reply bytes not marked as kept with pseudo-random ones, so a reader that relies
// on them is found out. Replies of another size, empty ones included, are left alone.
void HeadsetModel::VaryFreeBytes(SimChannel channel, std::uint8_t code, std::vector<std::uint8_t> &reply)
{
    if (!m_freeBytes || reply.size() != kReportSize)
        return;
    // reply[0] is the report ID: response byte n is reply[n + 1].
    std::array<bool, kReportSize> kept{};
    kept[0] = true;
    // Positions count from the byte after the report ID, and a range that runs past the report is
    // cut off.
    const auto keep = [&](std::size_t from, std::size_t count) {
        for (std::size_t n = from; n < from + count && n + 1 < kReportSize; ++n)
            kept[n + 1] = true;
    };
    if (channel == SimChannel::Dsp) {
        if (code == GET_VERSION)
            keep(2, 13); // the slot's image header; its acknowledgement nobody tests
        else
            keep(0, 1); // the acknowledgement
    } else {
        // McuReply's length covers byte 3 and the status as well as the text. For a text of 8
        // characters it is 10, so 8 bytes are kept from reply[5] on.
        const std::size_t length = reply[2];
        switch (code) {
        case GET_VERSION:
            keep(1, 1);
            keep(5, 3); // the version; before it the status and the echoed code
            break;
        case GET_SERIAL_NUMBER:
        case GET_MODEL_NUMBER:
            keep(1, 1);
            keep(4, length >= 2 ? length - 2 : 0);
            break;
        case START_DOWNLOAD:
            break; // any answer will do
        default:
            keep(3, 1); // the status
            break;
        }
    }
    std::uint64_t bits = 0;
    // One 64-bit draw serves eight free bytes, lowest byte first. The state moves on from reply to
    // reply, so the same bytes come back only if the same reports arrive in the same order.
    for (std::size_t i = 1, left = 0; i < kReportSize; ++i) {
        if (kept[i])
            continue;
        if (left == 0) {
            // splitmix64
            std::uint64_t z = (m_freeBytes += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            bits = z ^ (z >> 31);
            left = 8;
        }
        reply[i] = static_cast<std::uint8_t>(bits);
        bits >>= 8;
        --left;
    }
}

// Ends both downloads but keeps the slots: a DSP slot caught in mid-download stays invalid, since
// its start erased it. The pending MCU version and the rebooting flag are left for PowerUp.
void HeadsetModel::PowerDown()
{
    m_dspTarget = 0;
    m_mcuActive = false;
    m_mcuEndAccepted = false;
}

void HeadsetModel::PowerUp()
{
    // With the keepmcu fault the restart happens but the old version stays. The pending version is
    // dropped either way, so it cannot appear at a later restart.
    if (m_pendingMcu && !m_faults.KeepMcu())
        m_mcu = *m_pendingMcu;
    m_pendingMcu.reset();
    m_rebooting = false;
}

HeadsetModel::Output HeadsetModel::HandleOutputReport(const std::uint8_t *report, std::size_t size)
{
    if (size == 0 || (report[0] != kDspReportId && report[0] != kMcuReportId))
        return {};
    // Short reports are padded with zeros and long ones cut, so the handlers can read fixed
    // positions without checking the size.
    std::uint8_t r[kReportSize] = {};
    std::memcpy(r, report, std::min(size, kReportSize));

    const SimChannel channel = r[0] == kDspReportId ? SimChannel::Dsp : SimChannel::Mcu;
    // An MCU frame without its sync byte is given code 0 here, and HandleMcu refuses it by the
    // same test.
    const std::uint8_t code = channel == SimChannel::Dsp ? r[1] : (r[1] == kMcuSync ? r[4] : 0);

    // Stays empty for a code the channel does not have; such a report is counted as unknown and
    // cannot set off a fault.
    std::optional<SimCommand> command;
    switch (code) {
    case GET_VERSION: command = SimCommand::Version; break;
    case GET_SERIAL_NUMBER:
        if (channel == SimChannel::Mcu)
            command = SimCommand::Serial;
        break;
    case GET_MODEL_NUMBER:
        if (channel == SimChannel::Mcu)
            command = SimCommand::Model;
        break;
    case START_DOWNLOAD: command = SimCommand::Start; break;
    case DATA_PACKET: command = SimCommand::Data; break;
    case END_DOWNLOAD: command = SimCommand::End; break;
    case FINISH_DOWNLOAD:
        if (channel == SimChannel::Mcu)
            command = SimCommand::Finish;
        break;
    default: break;
    }

    // Counting comes before the check for silence, so unanswered reports are counted too. Packets
    // are numbered from 1 after each start, whether or not the packet is then accepted.
    unsigned dataPacket = 0;
    if (channel == SimChannel::Dsp) {
        if (!command)
            ++m_counters[DspUnknown];
        else if (*command == SimCommand::Version)
            ++m_counters[DspVersion];
        else if (*command == SimCommand::Start) {
            ++m_counters[DspStart];
            m_dspPackets = 0;
        } else if (*command == SimCommand::Data) {
            ++m_counters[DspData];
            dataPacket = ++m_dspPackets;
        } else
            ++m_counters[DspEnd];
    } else {
        if (!command)
            ++m_counters[McuUnknown];
        else {
            switch (*command) {
            case SimCommand::Version: ++m_counters[McuVersion_]; break;
            case SimCommand::Serial: ++m_counters[McuSerial]; break;
            case SimCommand::Model: ++m_counters[McuModel]; break;
            case SimCommand::Start:
                ++m_counters[McuStart];
                m_mcuPackets = 0;
                break;
            case SimCommand::Data:
                ++m_counters[McuData];
                dataPacket = ++m_mcuPackets;
                break;
            case SimCommand::End: ++m_counters[McuEnd]; break;
            case SimCommand::Finish: ++m_counters[McuFinish]; break;
            }
        }
    }

    // Restarting, or struck dumb: nothing answers.
    if (m_rebooting || m_faults.Silent())
        return {};

    // The fault table is not asked while the headset is rebooting or silent, so those commands do
    // not use up an occurrence.
    std::optional<Fault> fault;
    if (command)
        fault = m_faults.Hit(channel, *command, dataPacket);

    Output out;
    if (fault) {
        out.fault = fault->text;
        switch (fault->kind) {
        // As with unplug and nak, the command is not carried out: a lost reply to END_DOWNLOAD
        // leaves the slot invalid and the download open.
        case Fault::Kind::NoReply:
            return out;
        case Fault::Kind::Unplug:
            out.effect = Output::Effect::Unplug;
            return out;
        case Fault::Kind::Nak:
            // Refused: the headset does not act on the command.
            out.report = channel == SimChannel::Dsp ? DspReply(kNak, {}) : McuReply(0x01, code, {});
            VaryFreeBytes(channel, code, out.report);
            return out;
        default:
            break;
        }
    }

    // The remaining faults spoil only the reply. The command is carried out in full, so a
    // FINISH_DOWNLOAD answered with a bad length still reboots.
    Output handled = channel == SimChannel::Dsp ? HandleDsp(r) : HandleMcu(r);
    out.report = std::move(handled.report);
    out.effect = handled.effect;
    VaryFreeBytes(channel, code, out.report);
    // This must follow VaryFreeBytes, which treats the status of an MCU START_DOWNLOAD as free and
    // would overwrite an injected one.
    if (fault)
        ApplyReplyFault(*fault, channel, &out);
    return out;
}

void HeadsetModel::ApplyReplyFault(const Fault &fault, SimChannel channel, Output *out) const
{
    // The highest index written below is 4.
    if (out->report.size() < 5)
        return;
    switch (fault.kind) {
    case Fault::Kind::Status:
        // The DSP acknowledgement is at byte 1, the MCU status at byte 4.
        out->report[channel == SimChannel::Dsp ? 1 : 4] = fault.status;
        break;
    case Fault::Kind::BadLength:
        out->report[2] = 0xFF;
        break;
    case Fault::Kind::Short:
        // The report ID is kept on top of the data bytes: keep = 3 leaves 4 bytes.
        out->report.resize(1 + fault.keep);
        break;
    default:
        break;
    }
}

// The data must fit behind the three header bytes, as nothing here checks it; the longest passed
// in is the 13 bytes of SlotInfo.
std::vector<std::uint8_t> HeadsetModel::DspReply(std::uint8_t ack, const std::vector<std::uint8_t> &data) const
{
    std::vector<std::uint8_t> report(kReportSize, 0);
    report[0] = kDspReportId;
    report[1] = ack;
    report[2] = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), report.begin() + 3);
    return report;
}

std::vector<std::uint8_t> HeadsetModel::McuReply(std::uint8_t status, std::uint8_t code,
                                                 const std::vector<std::uint8_t> &data, bool echoCode) const
{
    std::vector<std::uint8_t> report(kReportSize, 0);
    report[0] = kMcuReportId;
    report[1] = kMcuSync;
    report[3] = 0x00;
    report[4] = status;
    // The data moves up by one when the code is echoed. A version reply has the echo at 5 and
    // three data bytes from 6, so its length is 6 + 3 - 3 = 6.
    std::size_t at = 5;
    if (echoCode)
        report[at++] = code;
    std::copy(data.begin(), data.end(), report.begin() + at);
    // L counts the bytes after itself: byte 2, the status, the echo, the data.
    report[2] = static_cast<std::uint8_t>(at + data.size() - 3);
    return report;
}

HeadsetModel::Output HeadsetModel::HandleDsp(const std::uint8_t *r)
{
    // r[0] is the report ID; the request frame starts at r[1].
    const std::uint8_t code = r[1];
    const std::uint8_t length = r[2];
    const std::uint8_t *payload = r + 3;
    Output out;

    switch (code) {
    case GET_VERSION: {
        const int slot = payload[0];
        if (slot != 1 && slot != 2) {
            out.report = DspReply(kNak, {});
            break;
        }
        const auto info = SlotInfo(slot);
        out.report = DspReply(kAck, std::vector<std::uint8_t>(info.begin(), info.end()));
        break;
    }
    case START_DOWNLOAD: {
        const int slot = payload[0];
        if (slot != 1 && slot != 2) {
            out.report = DspReply(kNak, {});
            break;
        }
        // The slot is erased at the start, not at the end, so an abandoned download leaves it
        // invalid.
        DspSlot &s = m_slots[slot - 1];
        s.valid = false;
        s.version.fill(0xFF);
        s.content.clear();
        m_dspTarget = slot;
        m_dspSum = 0;
        out.report = DspReply(kAck, {});
        break;
    }
    case DATA_PACKET: {
        // With 61 bytes from r[3] the payload ends at r[63]. A refused packet leaves the target
        // and the data so far in place, so the download can go on.
        if (m_dspTarget == 0 || length == 0 || length > 61) {
            out.report = DspReply(kNak, {});
            break;
        }
        DspSlot &s = m_slots[m_dspTarget - 1];
        s.content.insert(s.content.end(), payload, payload + length);
        for (int i = 0; i < length; ++i)
            m_dspSum += payload[i];
        out.report = DspReply(kAck, {});
        break;
    }
    case END_DOWNLOAD: {
        if (m_dspTarget == 0 || length != 8) {
            out.report = DspReply(kNak, {});
            break;
        }
        // The checksum is little-endian: 10 27 00 00 is 10000. It is compared with the plain sum
        // of the accepted data bytes, modulo 2^32.
        const std::uint32_t checksum = static_cast<std::uint32_t>(payload[0]) |
                                       static_cast<std::uint32_t>(payload[1]) << 8 |
                                       static_cast<std::uint32_t>(payload[2]) << 16 |
                                       static_cast<std::uint32_t>(payload[3]) << 24;
        DspSlot &s = m_slots[m_dspTarget - 1];
        // The target is cleared before the comparison, so a wrong checksum also ends the download
        // and a new start is needed. An END_DOWNLOAD of the wrong length leaves it open.
        m_dspTarget = 0;
        if (checksum != m_dspSum) {
            out.report = DspReply(kNak, {});
            break;
        }
        s.valid = true;
        std::copy(payload + 4, payload + 8, s.version.begin());
        out.report = DspReply(kAck, {});
        break;
    }
    default:
        out.report = DspReply(kNak, {});
        break;
    }
    return out;
}

void HeadsetModel::McuDataPacket(const std::uint8_t *r, std::uint8_t length)
{
    // r[5] is the last-packet flag, the text follows from r[6].
    if (length < 3 || length > 61) {
        m_mcuBad = true;
        return;
    }
    // The length counts byte 3, the code and the flag before the text. The 11 characters of
    // ":00000001FF" come with length 14, and the limit of 61 puts the last character at r[63].
    const std::size_t t = length - 3u;
    const char *text = reinterpret_cast<const char *>(r + 6);
    m_mcuLines.emplace_back(text, t);

    // Tested before this packet sets either flag, so one packet may be both the last and the
    // end-of-file record.
    if (m_mcuLastSeen || m_mcuEofSeen)
        m_mcuBad = true; // nothing may follow the last line or the end-of-file record
    if (r[5] != 0)
        m_mcuLastSeen = true;

    HexRecord record;
    if (!ParseHexRecord(text, t, &record)) {
        m_mcuBad = true;
        return;
    }
    switch (record.type) {
    case 0x00:
        for (std::size_t i = 0; i < record.data.size(); ++i) {
            const std::uint32_t address = m_mcuBase + record.address + static_cast<std::uint32_t>(i);
            // Only the first few addresses are stored, with one mask bit for each byte written, so
            // FINISH_DOWNLOAD can tell a written zero from a gap.
            if (address < m_mcuHead.size()) {
                m_mcuHead[address] = record.data[i];
                m_mcuHeadMask |= static_cast<std::uint8_t>(1u << address);
            }
        }
        break;
    case 0x01: m_mcuEofSeen = true; break;
    // Type 02 gives a base in units of 16 bytes and type 04 the upper 16 address bits: 0x1000 in
    // the first and 0x0001 in the second both mean 0x10000. Each replaces the base before it.
    case 0x02: m_mcuBase = static_cast<std::uint32_t>(record.data[0] << 8 | record.data[1]) << 4; break;
    case 0x04: m_mcuBase = static_cast<std::uint32_t>(record.data[0] << 8 | record.data[1]) << 16; break;
    default: break;
    }
}

HeadsetModel::Output HeadsetModel::HandleMcu(const std::uint8_t *r)
{
    // r[0] is the report ID; the request frame starts at r[1].
    Output out;
    const std::uint8_t length = r[2];
    const std::uint8_t code = r[4];
    if (r[1] != kMcuSync) {
        out.report = McuReply(0x01, code, {});
        return out;
    }

    switch (code) {
    case GET_VERSION:
        out.report = McuReply(0x00, code, {m_mcu[0], m_mcu[1], m_mcu[2]});
        break;
    case GET_SERIAL_NUMBER:
    case GET_MODEL_NUMBER: {
        const std::string &text = code == GET_SERIAL_NUMBER ? m_serial : m_model;
        // Longer text is cut to kMaxText. These replies leave out the echoed code, so the text
        // starts at byte 5.
        const std::size_t n = std::min(text.size(), kMaxText);
        out.report = McuReply(0x00, code, std::vector<std::uint8_t>(text.begin(), text.begin() + n), false);
        break;
    }
    case START_DOWNLOAD:
        m_mcuActive = true;
        // A new start also withdraws an END_DOWNLOAD accepted earlier, so FINISH_DOWNLOAD is
        // refused until this download is complete.
        m_mcuBad = m_mcuLastSeen = m_mcuEofSeen = m_mcuEndAccepted = false;
        m_mcuBase = 0;
        m_mcuLines.clear();
        m_mcuHead.fill(0);
        m_mcuHeadMask = 0;
        out.report = McuReply(0x00, code, {});
        break;
    case DATA_PACKET: {
        if (!m_mcuActive) {
            out.report = McuReply(0x01, code, {});
            break;
        }
        // The flag is set aside so that the reply judges this packet alone. If packet 2 is bad and
        // packet 3 good, they answer 0x01 and 0x00, yet the download stays bad to its end.
        const bool wasBad = m_mcuBad;
        m_mcuBad = false;
        McuDataPacket(r, length);
        const bool good = !m_mcuBad;
        m_mcuBad = m_mcuBad || wasBad;
        out.report = McuReply(good ? 0x00 : 0x01, code, {});
        break;
    }
    case END_DOWNLOAD: {
        // Completeness takes a running download, no bad packet, the last-packet flag and the
        // end-of-file record. Otherwise the answer is 0x00 in place of kMcuEndComplete, and
        // FINISH_DOWNLOAD will be refused.
        const bool complete = m_mcuActive && !m_mcuBad && m_mcuLastSeen && m_mcuEofSeen;
        m_mcuActive = false;
        m_mcuEndAccepted = complete;
        out.report = McuReply(complete ? kMcuEndComplete : 0x00, code, {});
        break;
    }
    case FINISH_DOWNLOAD: {
        if (!m_mcuEndAccepted) {
            out.report = McuReply(0x01, code, {});
            break;
        }
        // An accepted end is good for one finish.
        m_mcuEndAccepted = false;
        out.report = McuReply(0x00, code, {});
        out.effect = Output::Effect::Reboot;
        m_pendingMcu.reset();
        // Mask 0x7F means that addresses 0 to 6 were all written: the marker in 0 to 3, the
        // version in 4 to 6. Without them the headset still reboots but keeps its version.
        if (m_mcuHeadMask == 0x7F && std::equal(kMarker, kMarker + 4, m_mcuHead.begin()))
            m_pendingMcu = std::array<std::uint8_t, 3>{m_mcuHead[4], m_mcuHead[5], m_mcuHead[6]};
        // The reply to this command still goes out; the flag silences the reports after it.
        m_rebooting = true;
        ++m_reboots;
        PowerDown();
        break;
    }
    default:
        out.report = McuReply(0x01, code, {});
        break;
    }
    return out;
}

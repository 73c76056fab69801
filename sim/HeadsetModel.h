#pragma once

#include "sim/FaultTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the headset is when it starts, or after a reset.
struct HeadsetSettings {
    struct DspSlot {
        bool valid = true;
        std::array<std::uint8_t, 4> version{1, 1, 0, 5};
    };

    std::string model = "QZ7";
    std::string serial = "QZ7-00012345";
    std::array<std::uint8_t, 3> mcu{1, 1, 5};
    std::array<DspSlot, 2> dsp{};
};

// The headset's behaviour on its two command channels, without any transport:
// one output report in, at most one input report out, plus what the device
// does besides answering (leave the bus, reboot).
//
// DSP channel (report ID 1): request [0] code, [1] L, [2..] payload; reply
// [0] 0xAA ack / 0x00 nak, [1] L, [2..] data.
// MCU channel (report ID 2): request [0] 0x55, [1] L, [2] 0, [3] code, [4..]
// arguments; reply [0] 0x55, [1] L (bytes after byte 1), [2] 0, [3] status,
// [4..] code echo and data (the serial and model texts start at [4]).
class HeadsetModel
{
public:
    static constexpr std::size_t kReportSize = 64; // report ID + 63 bytes
    static constexpr std::uint8_t kDspReportId = 1;
    static constexpr std::uint8_t kMcuReportId = 2;
    static constexpr std::size_t kMaxText = 59;     // model / serial text that fits a reply
    static constexpr std::size_t kSlotSeedSize = 4096;

    enum Code : std::uint8_t {
        GET_VERSION = 0x02,
        GET_SERIAL_NUMBER = 0x03,
        GET_MODEL_NUMBER = 0x04,
        START_DOWNLOAD = 0x28,
        DATA_PACKET = 0x2A,
        END_DOWNLOAD = 0x2B,
        FINISH_DOWNLOAD = 0x2F,
    };
    static constexpr std::uint8_t kAck = 0xAA;
    static constexpr std::uint8_t kNak = 0x00;
    static constexpr std::uint8_t kMcuSync = 0x55;
    static constexpr std::uint8_t kMcuEndComplete = 0x69;

    struct Output {
        enum class Effect {
            None,
            Unplug, // leave the bus now (fault), instead of answering
            Reboot, // the answer goes out, then the headset restarts
        };
        std::vector<std::uint8_t> report; // input report, report ID first; empty: no answer
        Effect effect = Effect::None;
        std::string fault;                // text of the fault that fired, if any
    };

    struct DspSlot {
        bool valid = false;
        std::array<std::uint8_t, 4> version{};
        std::vector<std::uint8_t> content;
    };

    explicit HeadsetModel(const HeadsetSettings &settings = HeadsetSettings());

    // Back to SETTINGS: slots re-seeded, downloads, counters and reboots
    // cleared. Faults are left alone.
    void Reset(const HeadsetSettings &settings);

    Output HandleOutputReport(const std::uint8_t *report, std::size_t size);

    // The headset lost power (unplugged, or reset by its own reboot):
    // downloads in progress are abandoned.
    void PowerDown();
    // Powered again: an MCU image that FINISH_DOWNLOAD accepted now runs,
    // unless the keepmcu fault is in force.
    void PowerUp();

    void SetModel(const std::string &text) { m_model = text; }
    void SetSerial(const std::string &text) { m_serial = text; }
    void SetMcuVersion(const std::array<std::uint8_t, 3> &version) { m_mcu = version; }
    // SLOT is 1 or 2; the slot's content is kept.
    void SetDspSlot(int slot, const HeadsetSettings::DspSlot &value);

    // Free bytes: with SEED not 0, every byte of a reply that no host reads
    // gets a value drawn from SEED, new for each reply: the MCU channel's
    // bytes 0 and 2, its status where nothing tests it (the queries and
    // START_DOWNLOAD), its length where no copy depends on it, the code
    // echoed in byte 4 of the version reply; the DSP channel's byte 1 and
    // its acknowledgement of a query; and every byte after the data up to
    // the report's end. A host that works with this headset must not
    // depend on any of them. STREAM tells headsets with one seed apart.
    // 0 keeps them as they always were (zeros, the echo, L).
    void SetFreeBytes(std::uint32_t seed, unsigned stream = 0);

    FaultTable &Faults() { return m_faults; }
    const FaultTable &Faults() const { return m_faults; }

    const std::string &Model() const { return m_model; }
    const std::string &Serial() const { return m_serial; }
    const std::array<std::uint8_t, 3> &McuVersion() const { return m_mcu; }
    const DspSlot &Slot(int slot) const { return m_slots[slot == 2 ? 1 : 0]; }
    // The 13-byte image header that GET_VERSION returns for SLOT.
    std::array<std::uint8_t, 13> SlotInfo(int slot) const;
    // Every HEX line received since the last MCU START_DOWNLOAD, as received.
    const std::vector<std::string> &McuLines() const { return m_mcuLines; }
    unsigned Reboots() const { return m_reboots; }
    bool Rebooting() const { return m_rebooting; }
    // Commands received, keyed "dsp.version" ... "mcu.finish", plus
    // "dsp.unknown" and "mcu.unknown", in a fixed order.
    std::vector<std::pair<std::string, unsigned>> Counters() const;

    // Deterministic factory content of a slot, so that its SHA-256 is stable.
    static std::vector<std::uint8_t> SeedContent(int slot);

private:
    enum Counter {
        DspVersion, DspStart, DspData, DspEnd,
        McuVersion_, McuSerial, McuModel, McuStart, McuData, McuEnd, McuFinish,
        DspUnknown, McuUnknown, CounterCount
    };

    Output HandleDsp(const std::uint8_t *r);
    Output HandleMcu(const std::uint8_t *r);
    std::vector<std::uint8_t> DspReply(std::uint8_t ack, const std::vector<std::uint8_t> &data) const;
    std::vector<std::uint8_t> McuReply(std::uint8_t status, std::uint8_t code, const std::vector<std::uint8_t> &data,
                                       bool echoCode = true) const;
    void McuDataPacket(const std::uint8_t *r, std::uint8_t length);
    void ApplyReplyFault(const Fault &fault, SimChannel channel, Output *out) const;
    // The free bytes of REPLY, the answer to CODE on CHANNEL (see SetFreeBytes).
    void VaryFreeBytes(SimChannel channel, std::uint8_t code, std::vector<std::uint8_t> &reply);

    std::string m_model;
    std::string m_serial;
    std::array<std::uint8_t, 3> m_mcu{};
    std::array<DspSlot, 2> m_slots;
    FaultTable m_faults;
    std::array<unsigned, CounterCount> m_counters{};
    unsigned m_reboots = 0;
    bool m_rebooting = false;
    std::uint64_t m_freeBytes = 0; // the generator's state; 0: off

    // DSP download
    int m_dspTarget = 0; // slot being written, 0 when none
    std::uint32_t m_dspSum = 0;
    unsigned m_dspPackets = 0;

    // MCU download
    bool m_mcuActive = false;
    bool m_mcuBad = false;
    bool m_mcuLastSeen = false;
    bool m_mcuEofSeen = false;
    bool m_mcuEndAccepted = false;
    unsigned m_mcuPackets = 0;
    std::uint32_t m_mcuBase = 0; // from extended-address records
    std::vector<std::string> m_mcuLines;
    std::array<std::uint8_t, 7> m_mcuHead{}; // image bytes at addresses 0..6
    std::uint8_t m_mcuHeadMask = 0;
    std::optional<std::array<std::uint8_t, 3>> m_pendingMcu; // runs after the reboot
};

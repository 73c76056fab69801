#pragma once

#include <array>
#include <cstdint>

// Versions as the headset reports them, and their packed forms, which are
// compared as unsigned 32-bit numbers (slot 1 weighs most).
struct McuVersion
{
    std::array<std::uint8_t, 3> slot{};

    std::uint32_t Packed() const { return slot[0] * 65536u + slot[1] * 256u + slot[2]; }
};

struct DspVersion
{
    std::array<std::uint8_t, 4> slot{};

    std::uint32_t Packed() const
    {
        return (std::uint32_t(slot[0]) << 24) | (std::uint32_t(slot[1]) << 16) | (std::uint32_t(slot[2]) << 8) |
               std::uint32_t(slot[3]);
    }
};

// The 13-byte image header the DSP returns for one of its two image slots.
struct DspImageInfo
{
    static constexpr std::size_t kSize = 13;
    static constexpr std::uint8_t kValidMark = 0x56; // 'V'

    std::array<std::uint8_t, kSize> bytes{};

    bool IsValid() const { return bytes[0] == kValidMark; }
    DspVersion Version() const { return DspVersion{{bytes[9], bytes[10], bytes[11], bytes[12]}}; }
};

// What the queries read from the headset.
struct HeadsetInfo
{
    std::array<std::uint8_t, 16> modelNumber{};  // UTF-8, zero-padded
    std::array<std::uint8_t, 16> serialNumber{}; // UTF-8, zero-padded
    McuVersion mcuVersion;
    DspImageInfo dspImage[2];
};

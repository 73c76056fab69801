#pragma once

#include <QString>
#include <array>
#include <cstdint>

// What the release carried inside the program says of itself: the new MCU
// and DSP versions, as text and packed like the headset's versions, and
// which DSP slot a new image overwrites.
struct ReleaseManifest
{
    QString m_szNewMcuVersion;  // "nn.nn.nn"
    QString m_szNewDspVersion;  // "nn.nn.nn.nn"
    QString m_szReplaceSlot;    // "0", "1" or "2"; empty when not given
    std::uint32_t m_nNewMcuVersion = 0;
    std::uint32_t m_nNewDspVersion = 0;
    std::array<std::uint8_t, 4> m_NewDspVersionBytes{};

    // The replace digit as a number: 1 or 2 names the slot, 0 ("oldest",
    // also when none was given) the slot with the older image.
    int ReplaceDigit() const { return m_szReplaceSlot.isEmpty() ? 0 : m_szReplaceSlot.at(0).unicode() - '0'; }
};

#pragma once

// Where an update of one headset stands, in the order it passes through:
// the first reading, the DSP transfer, the MCU transfer, the wait for the
// headset's restart into its new firmware, the reading back.
enum class UpdatePhase {
    Reading,
    Dsp,
    Mcu,
    Restart,
    Verify,
};

// "reading", "dsp", "mcu", "restart", "verify": the names scripts see.
constexpr const char *UpdatePhaseName(UpdatePhase phase)
{
    switch (phase) {
    case UpdatePhase::Reading: return "reading";
    case UpdatePhase::Dsp: return "dsp";
    case UpdatePhase::Mcu: return "mcu";
    case UpdatePhase::Restart: return "restart";
    case UpdatePhase::Verify: return "verify";
    }
    return "reading";
}

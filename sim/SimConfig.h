#pragma once

#include "sim/FaultTable.h"
#include "sim/HeadsetModel.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The simulator's command line:
//   qz7-sim [--model T] [--serial T] [--mcu NN.NN.NN] [--dsp1 NN.NN.NN.NN|invalid]
//           [--dsp2 ...] [--reboot-ms N] [--fault FAULT]... [--state-out FILE] [--quiet]
//           -- PROGRAM [ARGS...]
struct SimConfig {
    HeadsetSettings headset;
    unsigned rebootMs = 3000;
    std::vector<Fault> faults;
    std::string stateOut;
    bool quiet = false;
    bool help = false;
    std::vector<std::string> program;

    // False with ERROR set when the command line is not usable.
    static bool Parse(const std::vector<std::string> &args, SimConfig *config, std::string *error);
    static const char *Usage();

    // "NN.NN.NN": three decimal numbers of 0 to 255.
    static bool ParseMcuVersion(const std::string &text, std::array<std::uint8_t, 3> *version);
    // "NN.NN.NN.NN", or "invalid" for an empty slot.
    static bool ParseDspSlot(const std::string &text, HeadsetSettings::DspSlot *slot);
    static bool ParseRebootMs(const std::string &text, unsigned *ms);
    // A model or serial number text that fits a reply.
    static bool CheckText(const std::string &text);
    // Two digits per byte at least, dot-separated: "01.01.00.05".
    static std::string FormatVersion(const std::uint8_t *bytes, std::size_t count);
};

#pragma once

#include "sim/FaultTable.h"
#include "sim/HeadsetModel.h"
#include "sim/ReportPump.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The simulator's command line:
//   qz7-sim [--headsets N] [--model T] [--serial T] [--mcu NN.NN.NN]
//           [--dsp1 NN.NN.NN.NN|invalid] [--dsp2 ...] [--reboot-ms N] [--fault FAULT]...
//           [--usb-timing fast|full-speed] [--reply-us N] [--free-bytes SEED]
//           [--state-out FILE] [--quiet] -- PROGRAM [ARGS...]
// Without --free-bytes, the seed is taken from $QZ7_SIM_FREE_BYTES when set.
// (and `qz7-sim ctl [--socket PATH] [REQUEST...]`, the control socket's
// client: sim/main.cpp)
struct SimConfig {
    // Eight on the root hub and two hubs of eight: as many as a program
    // under the emulation can follow, two device descriptors each (umockdev's
    // preload keeps 50 of them a process).
    static constexpr unsigned kMaxHeadsets = 24;

    HeadsetSettings headset;
    unsigned headsets = 1;
    ReportPump::Timing timing; // every headset's; fast unless asked
    unsigned rebootMs = 3000;
    std::vector<Fault> faults;
    // The reply bytes no host reads, drawn from this seed (0: fixed values,
    // as a headset of this simulator always sent them). See
    // HeadsetModel::SetFreeBytes.
    std::uint32_t freeBytes = 0;
    bool freeBytesGiven = false;
    std::string stateOut;
    // The user the headsets' nodes belong to (--seat-user UID), as the
    // user logged in at the seat; -1: root's alone.
    long seatUser = -1;
    bool quiet = false;
    bool help = false;
    std::vector<std::string> program;

    // False with ERROR set when the command line is not usable.
    static bool Parse(const std::vector<std::string> &args, SimConfig *config, std::string *error);
    static const char *Usage();

    // What headset INDEX (0 for the first) starts as. One headset is the
    // headset given; of several, headset K (1..N) has the serial "T-K" of
    // --serial T ("QZ7-00012345-K" by default) and every version lowered by
    // K-1 (see LowerVersion).
    HeadsetSettings HeadsetAt(unsigned index) const;
    // The state file of headset INDEX: FILE for the first, FILE.K for headset K.
    std::string StateOutAt(unsigned index) const;
    // BYTES read as one number, most significant first, lowered by BY; when
    // it is smaller than BY, raised by BY instead. Different BYs never give
    // the same version.
    static void LowerVersion(std::uint8_t *bytes, std::size_t count, unsigned by);

    // "NN.NN.NN": three decimal numbers of 0 to 255.
    static bool ParseMcuVersion(const std::string &text, std::array<std::uint8_t, 3> *version);
    // "NN.NN.NN.NN", or "invalid" for an empty slot.
    static bool ParseDspSlot(const std::string &text, HeadsetSettings::DspSlot *slot);
    static bool ParseRebootMs(const std::string &text, unsigned *ms);
    // A decimal number from 0 to 4294967295.
    static bool ParseSeed(const std::string &text, std::uint32_t *seed);
    // The seed in $QZ7_SIM_FREE_BYTES, unless --free-bytes gave one: false
    // with ERROR set when the variable holds no seed.
    bool TakeFreeBytesFromEnvironment(std::string *error);
    // "fast" or "full-speed".
    static bool ParseUsbTiming(const std::string &text, ReportPump::Speed *speed);
    // A model or serial number text that fits a reply.
    static bool CheckText(const std::string &text);
    // Two digits per byte at least, dot-separated: "01.01.00.05".
    static std::string FormatVersion(const std::uint8_t *bytes, std::size_t count);
};

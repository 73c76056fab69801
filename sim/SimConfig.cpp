/*
 * Turns the simulator's command line into a SimConfig and derives from it what each headset starts
 * with. Parse walks the arguments and leaves most values to small parsers that take a text whole
 * or refuse it; the program to run is what follows the separator. TakeFreeBytesFromEnvironment has
 * to come after Parse, since it yields to a seed given as an option. HeadsetAt and StateOutAt then
 * give headset INDEX, counted from 0, its own serial, versions and state file.
 */
#include "sim/SimConfig.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool ParseBytes(const std::string &text, std::size_t count, std::uint8_t *out)
{
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != '.')
                return false;
            ++at;
        }
        unsigned value = 0;
        std::size_t digits = 0;
        // Stopping at three digits keeps the value at 999 or less, so it cannot overflow. A fourth
        // digit is then met where a dot or the end must be, and is refused there.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
            value = value * 10 + static_cast<unsigned>(text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || value > 255)
            return false;
        out[i] = static_cast<std::uint8_t>(value);
    }
    // Text left over after the last number makes the whole version wrong.
    return at == text.size();
}

} // namespace

bool SimConfig::ParseMcuVersion(const std::string &text, std::array<std::uint8_t, 3> *version)
{
    std::array<std::uint8_t, 3> v{};
    if (!ParseBytes(text, 3, v.data()))
        return false;
    *version = v;
    return true;
}

bool SimConfig::ParseDspSlot(const std::string &text, HeadsetSettings::DspSlot *slot)
{
    // The slot is marked invalid and its version filled with 0xFF, replacing what it held. A
    // version that fails to parse leaves the slot untouched.
    if (text == "invalid") {
        slot->valid = false;
        slot->version.fill(0xFF);
        return true;
    }
    std::array<std::uint8_t, 4> v{};
    if (!ParseBytes(text, 4, v.data()))
        return false;
    slot->valid = true;
    slot->version = v;
    return true;
}

// Reads a plain decimal number without sign, blanks or unit. Parse uses it for --headsets,
// --reply-us and --seat-user too, so the limit of seven digits (9999999) holds for those as well;
// it also keeps the sum within unsigned.
bool SimConfig::ParseRebootMs(const std::string &text, unsigned *ms)
{
    if (text.empty() || text.size() > 7)
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    *ms = value;
    return true;
}

// Ten digits can exceed 32 bits, so the sum is kept in 64 and checked at the end: 4294967295
// passes, 4294967296 does not. SEED is written only on success.
bool SimConfig::ParseSeed(const std::string &text, std::uint32_t *seed)
{
    if (text.empty() || text.size() > 10)
        return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFu)
        return false;
    *seed = static_cast<std::uint32_t>(value);
    return true;
}

bool SimConfig::TakeFreeBytesFromEnvironment(std::string *error)
{
    // The option wins over the environment even when it gave 0, which is why a flag is tested and
    // not the seed. An unset or empty variable leaves the seed as it is.
    if (freeBytesGiven)
        return true;
    const char *text = std::getenv("QZ7_SIM_FREE_BYTES");
    if (!text || !*text)
        return true;
    if (!ParseSeed(text, &freeBytes)) {
        *error = std::string("QZ7_SIM_FREE_BYTES: expected a seed from 0 to 4294967295, got '") + text + "'";
        return false;
    }
    return true;
}

bool SimConfig::ParseUsbTiming(const std::string &text, ReportPump::Speed *speed)
{
    if (text == "fast")
        *speed = ReportPump::Speed::Fast;
    else if (text == "full-speed")
        *speed = ReportPump::Speed::FullSpeed;
    else
        return false;
    return true;
}

// Counts bytes, not characters. The limit of 59 is what a 64-byte report leaves after the report
// ID and the four bytes before the text.
bool SimConfig::CheckText(const std::string &text)
{
    return text.size() <= HeadsetModel::kMaxText;
}

std::string SimConfig::FormatVersion(const std::uint8_t *bytes, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        char part[8];
        std::snprintf(part, sizeof part, i == 0 ? "%02u" : ".%02u", static_cast<unsigned>(bytes[i]));
        out += part;
    }
    return out;
}

void SimConfig::LowerVersion(std::uint8_t *bytes, std::size_t count, unsigned by)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    // A version too low is raised, since subtracting would wrap around. The results stay distinct
    // for different BY: 0.0.1 gives 0.0.0 for 1, 0.0.3 for 2 and 0.0.4 for 3.
    value = value >= by ? value - by : value + by;
    for (std::size_t i = count; i-- > 0; value >>= 8)
        bytes[i] = static_cast<std::uint8_t>(value);
}

HeadsetSettings SimConfig::HeadsetAt(unsigned index) const
{
    HeadsetSettings h = headset;
    // A single headset keeps the settings exactly as given, with no suffix on its serial.
    if (headsets <= 1)
        return h;
    // With several headsets the first gets a suffix too, "-1", but keeps its versions, as they are
    // lowered by INDEX. Index 1 gets "-2", and with the default settings MCU 1.1.4 and DSP
    // 1.1.0.4.
    h.serial += "-" + std::to_string(index + 1);
    LowerVersion(h.mcu.data(), h.mcu.size(), index);
    for (HeadsetSettings::DspSlot &slot : h.dsp) {
        // An invalid slot keeps its version bytes the same on every headset.
        if (slot.valid)
            LowerVersion(slot.version.data(), slot.version.size(), index);
    }
    return h;
}

std::string SimConfig::StateOutAt(unsigned index) const
{
    // No file name means no state file for any headset. Otherwise "out" stays "out" for index 0
    // and becomes "out.3" for index 2.
    if (stateOut.empty() || index == 0)
        return stateOut;
    return stateOut + "." + std::to_string(index + 1);
}

// The limits are typed into this text, while Parse takes the number of headsets from kMaxHeadsets,
// so a change there has to be repeated here.
const char *SimConfig::Usage()
{
    return "usage: qz7-sim [--headsets N] [--model T] [--serial T] [--mcu NN.NN.NN]\n"
           "               [--dsp1 NN.NN.NN.NN|invalid] [--dsp2 NN.NN.NN.NN|invalid] [--reboot-ms N]\n"
           "               [--fault FAULT]... [--usb-timing fast|full-speed] [--reply-us N]\n"
           "               [--free-bytes SEED] [--seat-user UID] [--state-out FILE] [--quiet]\n"
           "               -- PROGRAM [ARGS...]\n"
           "Runs PROGRAM with a simulated QZ7 headset on /dev/hidraw0 and exits with its status.\n"
           "--headsets N (1 to 24): N headsets, headset K on /dev/hidraw(K-1) and USB port of its own\n"
           "  (1-1, 1-3 to 1-9, then 1-10.1 to 1-10.8 behind a hub and 1-11.1 to 1-11.8 behind\n"
           "  another), each served by a thread of its own,\n"
           "  with the serial T-K of --serial T (QZ7-00012345-K by default) and every version\n"
           "  lowered by K-1 in its last number (borrowing from the ones before; a version too low\n"
           "  for that is raised by K-1 instead);\n"
           "  --fault and --state-out FILE are headset 1's, FILE.K is headset K's state.\n"
           "--usb-timing full-speed: each report reaches the headset at the start of the next 1 ms\n"
           "  frame and its answer leaves no sooner than the frame after (two frames a round trip);\n"
           "  fast (the default): answered as soon as read.\n"
           "--reply-us N: the headset's own time from a report to its answer (default 0).\n"
           "--free-bytes SEED (0 to 4294967295): every reply byte that no host reads (the MCU channel's\n"
           "  bytes 0 and 2, a status or length nothing tests, the DSP channel's byte 1, what follows\n"
           "  the data) drawn anew for each reply from SEED; 0 (the default) keeps them fixed.\n"
           "  Without the option, the seed in $QZ7_SIM_FREE_BYTES when it is set.\n"
           "FAULT: KIND@CHANNEL:COMMAND[#N[+]] | silent | noreturn | keepmcu\n"
           "  KIND    noreply | nak | status=0xHH | badlen | short[=N] | unplug\n"
           "          (short=N: the reply ends after N data bytes; short alone keeps 3)\n"
           "  CHANNEL dsp | mcu\n"
           "  COMMAND version | serial | model | start | data | end | finish\n"
           "Ports: the headsets hang from a USB controller of this simulator's own, as two computers'\n"
           "  ports differ: the first simulator running takes 0000:00:14.0 (ports usb-0000:00:14.0-1/input0,\n"
           "  shown as 00:14.0-1), one started while it runs 0000:01:00.0 (01:00.0-1), and so on; PROGRAM\n"
           "  finds it in $QZ7_SIM_CONTROLLER. PROGRAM runs as on any computer: its port lock folder is\n"
           "  the computer's own (/run/talvo-qz7), unless the caller sets $TALVO_LOCK_DIR.\n"
           "PROGRAM finds the control socket in $QZ7_SIM_CONTROL. A request for one headset may\n"
           "start with @K (unplug, plug, set, fault, clear-faults, state); without it, headset 1.\n"
           "set usb-timing fast|full-speed and set reply-us N change one headset's timing.\n"
           "--seat-user UID: the headsets' nodes belong to user UID (read and written by it alone), as\n"
           "  the package's udev rule gives them to the user logged in at the seat, so that a program of\n"
           "  that user's may open them; without it, root's alone. `seat-user UID|none` changes it.\n"
           "--quiet: no line on standard error for each plug, unplug and fault.\n"
           "\n"
           "       qz7-sim ctl [--socket PATH] [REQUEST...]\n"
           "Sends REQUEST to the simulator PROGRAM runs in (or the one at PATH) and prints the\n"
           "reply (qz7-sim ctl --help).\n";
}

// Fills a local copy and hands it to CONFIG only on success, so a refused command line leaves
// CONFIG as it was. Options may come in any order before the separator; a repeated one replaces
// the earlier value, except --fault, which adds to the list.
bool SimConfig::Parse(const std::vector<std::string> &args, SimConfig *config, std::string *error)
{
    SimConfig c;
    std::size_t i = 0;
    bool sawSeparator = false;
    for (; i < args.size(); ++i) {
        std::string arg = args[i];
        if (arg == "--") {
            sawSeparator = true;
            ++i;
            break;
        }
        if (arg == "--help" || arg == "-h") {
            // Returns at once: later arguments are not looked at, and the program may be missing.
            // The caller has to test help before using the rest.
            c.help = true;
            *config = c;
            return true;
        }
        // Handled before the split at "=", so "--quiet=1" ends up as an unknown option.
        if (arg == "--quiet") {
            c.quiet = true;
            continue;
        }
        std::string value;
        const auto eq = arg.find('=');
        // Only the first "=" splits, so a value may contain more of them:
        // "--fault=status=0x69@mcu:end" gives the value "status=0x69@mcu:end".
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        } else {
            // Checked before a value is asked for, so a misspelt last option is called unknown and
            // not short of a value. A new option needs an entry here and a branch below; without
            // the entry only its "=" form would work.
            static const char *const withValue[] = {"--model", "--serial",    "--mcu",   "--dsp1",     "--dsp2",
                                                    "--headsets", "--reboot-ms", "--fault", "--state-out",
                                                    "--usb-timing", "--reply-us", "--free-bytes", "--seat-user"};
            bool known = false;
            for (const char *name : withValue)
                known = known || arg == name;
            if (!known) {
                *error = "unknown option '" + arg + "'";
                return false;
            }
            if (i + 1 >= args.size()) {
                *error = "option " + arg + " needs a value";
                return false;
            }
            // Takes the next argument whatever it looks like, even "--", which then no longer
            // counts as the separator.
            value = args[++i];
        }

        if (arg == "--model" || arg == "--serial") {
            if (!CheckText(value)) {
                *error = arg + ": at most 59 characters";
                return false;
            }
            (arg == "--model" ? c.headset.model : c.headset.serial) = value;
        } else if (arg == "--mcu") {
            if (!ParseMcuVersion(value, &c.headset.mcu)) {
                *error = "--mcu: expected NN.NN.NN, got '" + value + "'";
                return false;
            }
        } else if (arg == "--dsp1" || arg == "--dsp2") {
            if (!ParseDspSlot(value, &c.headset.dsp[arg == "--dsp1" ? 0 : 1])) {
                *error = arg + ": expected NN.NN.NN.NN or invalid, got '" + value + "'";
                return false;
            }
        } else if (arg == "--headsets") {
            unsigned n = 0;
            // The parser accepts 0 and numbers up to 9999999, so the range is checked here.
            if (!ParseRebootMs(value, &n) || n < 1 || n > kMaxHeadsets) {
                *error = "--headsets: expected a number from 1 to " + std::to_string(kMaxHeadsets) + ", got '" + value + "'";
                return false;
            }
            c.headsets = n;
        } else if (arg == "--reboot-ms") {
            if (!ParseRebootMs(value, &c.rebootMs)) {
                *error = "--reboot-ms: expected a number of milliseconds, got '" + value + "'";
                return false;
            }
        } else if (arg == "--usb-timing") {
            if (!ParseUsbTiming(value, &c.timing.speed)) {
                *error = "--usb-timing: expected fast or full-speed, got '" + value + "'";
                return false;
            }
        } else if (arg == "--reply-us") {
            if (!ParseRebootMs(value, &c.timing.replyUs)) {
                *error = "--reply-us: expected a number of microseconds, got '" + value + "'";
                return false;
            }
        } else if (arg == "--free-bytes") {
            if (!ParseSeed(value, &c.freeBytes)) {
                *error = "--free-bytes: expected a seed from 0 to 4294967295, got '" + value + "'";
                return false;
            }
            // Set for a seed of 0 as well, so that --free-bytes 0 turns off a seed from the
            // environment.
            c.freeBytesGiven = true;
        } else if (arg == "--seat-user") {
            unsigned uid = 0;
            if (!ParseRebootMs(value, &uid)) {
                *error = "--seat-user: expected a user id, got '" + value + "'";
                return false;
            }
            c.seatUser = long(uid);
        } else if (arg == "--fault") {
            auto fault = FaultTable::Parse(value, error);
            if (!fault)
                return false;
            c.faults.push_back(*fault);
        } else if (arg == "--state-out") {
            if (value.empty()) {
                *error = "--state-out needs a file name";
                return false;
            }
            c.stateOut = value;
        } else {
            *error = "unknown option '" + arg + "'";
            return false;
        }
    }
    // Room for "-K" after the serial of each of several headsets, K up to
    // the number of headsets.
    const std::size_t suffix = 1 + std::to_string(c.headsets).size();
    // Done after the loop because --serial and --headsets may come in either order. With 24
    // headsets the longest suffix is "-24", three characters, which leaves 56 for the serial.
    if (c.headsets > 1 && c.headset.serial.size() + suffix > HeadsetModel::kMaxText) {
        *error = "--serial: at most " + std::to_string(HeadsetModel::kMaxText - suffix) + " characters with --headsets " +
                 std::to_string(c.headsets);
        return false;
    }
    // Refuses both a missing separator and one with nothing after it, so program has at least one
    // element once this is passed.
    if (!sawSeparator || i >= args.size()) {
        *error = "missing '-- PROGRAM [ARGS...]'";
        return false;
    }
    // The program's own arguments are copied as they are, even those that look like options of the
    // simulator.
    c.program.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    *config = c;
    return true;
}

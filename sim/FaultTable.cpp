/*
 * Turns fault texts into Fault values and decides, command by command, which of them fires. Parse
 * fills a Fault or explains the refusal; Add stores it beside its own count and fired flag. Hit
 * then changes those two as commands arrive, so it must see each command once and in order.
 * Whole-device faults pass through Hit untouched and are found by kind through Has, until Clear
 * empties the table.
 */
#include "sim/FaultTable.h"

#include <cctype>

namespace {

// Accepts digits only, with no sign, space or prefix, and leaves *value alone on failure.
bool ParseUnsigned(const std::string &text, int base, unsigned long max, unsigned long *value)
{
    // The limit counts characters, so a zero-padded number of eleven digits is refused however
    // small it is.
    if (text.empty() || text.size() > 10)
        return false;
    unsigned long v = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
            digit = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        else
            return false;
        v = v * base + digit;
    }
    if (v > max)
        return false;
    *value = v;
    return true;
}

// Returns the empty optional so that Parse can report and leave in one statement; a null error
// pointer just drops the message.
std::optional<Fault> Fail(std::string *error, const std::string &text, const std::string &why)
{
    if (error)
        *error = "bad fault '" + text + "': " + why;
    return std::nullopt;
}

} // namespace

std::optional<Fault> FaultTable::Parse(const std::string &text, std::string *error)
{
    Fault fault;
    fault.text = text;

    if (text == "silent" || text == "noreturn" || text == "keepmcu") {
        fault.kind = text == "silent" ? Fault::Kind::Silent
                     : text == "noreturn" ? Fault::Kind::NoReturn
                                          : Fault::Kind::KeepMcu;
        return fault;
    }

    const auto at = text.find('@');
    if (at == std::string::npos)
        return Fail(error, text, "expected KIND@CHANNEL:COMMAND[#N[+]], silent, noreturn or keepmcu");

    const std::string kind = text.substr(0, at);
    if (kind == "noreply")
        fault.kind = Fault::Kind::NoReply;
    else if (kind == "nak")
        fault.kind = Fault::Kind::Nak;
    else if (kind == "badlen")
        fault.kind = Fault::Kind::BadLength;
    else if (kind == "short")
        fault.kind = Fault::Kind::Short;
    else if (kind.rfind("short=", 0) == 0) {
        unsigned long value;
        // The upper limit of 62 gives a reply of 63 bytes once the report ID is added. Zero is
        // allowed and leaves the report ID alone.
        if (!ParseUnsigned(kind.substr(6), 10, 62, &value))
            return Fail(error, text, "short= needs a number of data bytes from 0 to 62");
        fault.kind = Fault::Kind::Short;
        fault.keep = static_cast<unsigned>(value);
    }
    else if (kind == "unplug")
        fault.kind = Fault::Kind::Unplug;
    else if (kind.rfind("status=0x", 0) == 0 || kind.rfind("status=0X", 0) == 0) {
        unsigned long value;
        // The prefix "status=0x" is nine characters long, so "status=0x69" leaves "69".
        const std::string digits = kind.substr(9);
        if (digits.size() > 2 || !ParseUnsigned(digits, 16, 0xFF, &value))
            return Fail(error, text, "status needs one or two hex digits, as in status=0x69");
        fault.kind = Fault::Kind::Status;
        fault.status = static_cast<std::uint8_t>(value);
    } else
        return Fail(error, text, "unknown kind '" + kind + "'");

    // For "nak@mcu:data#3+" the target is "mcu:data#3+": the count "3+" sets onward and occurrence
    // 3, and the target is cut back to "mcu:data" before the colon is looked for.
    std::string target = text.substr(at + 1);
    const auto hash = target.find('#');
    if (hash != std::string::npos) {
        unsigned long n;
        std::string count = target.substr(hash + 1);
        if (!count.empty() && count.back() == '+') {
            fault.onward = true;
            count.pop_back();
        }
        // Zero is refused because both counts that Hit compares with start at 1, so it would never
        // match exactly.
        if (!ParseUnsigned(count, 10, 1000000000UL, &n) || n == 0)
            return Fail(error, text, "the occurrence after '#' must be a number from 1, with '+' for it and every one after");
        fault.occurrence = static_cast<unsigned>(n);
        target.resize(hash);
    }

    const auto colon = target.find(':');
    if (colon == std::string::npos)
        return Fail(error, text, "expected CHANNEL:COMMAND after '@'");
    const std::string channel = target.substr(0, colon);
    const std::string command = target.substr(colon + 1);
    if (channel == "dsp")
        fault.channel = SimChannel::Dsp;
    else if (channel == "mcu")
        fault.channel = SimChannel::Mcu;
    else
        return Fail(error, text, "unknown channel '" + channel + "' (dsp or mcu)");

    // onDsp marks the commands the DSP channel has too; the others are refused there, since a
    // fault aimed at them could never fire.
    static const struct {
        const char *name;
        SimCommand command;
        bool onDsp;
    } commands[] = {
        {"version", SimCommand::Version, true}, {"serial", SimCommand::Serial, false},
        {"model", SimCommand::Model, false},    {"start", SimCommand::Start, true},
        {"data", SimCommand::Data, true},       {"end", SimCommand::End, true},
        {"finish", SimCommand::Finish, false},
    };
    bool found = false;
    for (const auto &c : commands) {
        if (command == c.name) {
            if (fault.channel == SimChannel::Dsp && !c.onDsp)
                return Fail(error, text, "the DSP channel has no '" + command + "' command");
            fault.command = c.command;
            found = true;
        }
    }
    if (!found)
        return Fail(error, text,
                    "unknown command '" + command + "' (version, serial, model, start, data, end, finish)");
    return fault;
}

void FaultTable::Add(const Fault &fault)
{
    m_entries.push_back(Entry{fault, 0, false});
}

void FaultTable::Clear()
{
    m_entries.clear();
}

std::optional<Fault> FaultTable::Hit(SimChannel channel, SimCommand command, unsigned dataPacket)
{
    std::optional<Fault> applied;
    // The loop goes on after a match, so that each later entry still counts this command and is
    // used up if its turn has come.
    for (auto &entry : m_entries) {
        const Fault &f = entry.fault;
        if (entry.fired || f.WholeDevice() || f.channel != channel || f.command != command)
            continue;
        bool fires;
        // Data packets are matched by the number passed in, not by entry.seen, so a restarted
        // download counts from 1 again. A fault for packet 3 added after packet 5 waits for the
        // next download.
        if (command == SimCommand::Data)
            fires = f.onward ? dataPacket >= f.occurrence : dataPacket == f.occurrence;
        else
            fires = f.onward ? ++entry.seen >= f.occurrence : ++entry.seen == f.occurrence;
        if (fires) {
            // An onward fault is never marked as fired, which keeps it in play.
            entry.fired = !f.onward;
            if (!applied)
                applied = f;
        }
    }
    return applied;
}

bool FaultTable::Has(Fault::Kind kind) const
{
    for (const auto &entry : m_entries)
        if (entry.fault.kind == kind)
            return true;
    return false;
}

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The two command channels of the headset and the commands that a fault can
// be aimed at.
enum class SimChannel { Dsp, Mcu };
enum class SimCommand { Version, Serial, Model, Start, Data, End, Finish };

// One injected fault, parsed from its text form:
//   KIND@CHANNEL:COMMAND[#N[+]]   KIND = noreply | nak | status=0xHH | badlen | short[=N] | unplug
//   (short: the reply ends after N bytes of data, report ID not counted; 3 when N is not given;
//   #N+: the Nth matching command and every one after it)
//   silent | noreturn | keepmcu   (whole-device faults, no target)
struct Fault {
    enum class Kind { NoReply, Nak, Status, BadLength, Short, Unplug, Silent, NoReturn, KeepMcu };

    Kind kind = Kind::NoReply;
    std::uint8_t status = 0;       // Kind::Status: the status byte to answer with
    unsigned keep = 3;             // Kind::Short: data bytes left in the reply
    SimChannel channel = SimChannel::Dsp;
    SimCommand command = SimCommand::Version;
    unsigned occurrence = 1;       // fires at the Nth matching command
    bool onward = false;           // and at every one after it (#N+)
    std::string text;              // the text it was parsed from

    bool WholeDevice() const { return kind == Kind::Silent || kind == Kind::NoReturn || kind == Kind::KeepMcu; }
};

// The faults in force. A targeted fault fires once (#N+: from then on), at the Nth command that
// matches its channel and command: for DATA_PACKET, N is the packet's number
// since the channel's last START_DOWNLOAD; for the other commands, N counts
// the matching commands received since the fault was added. Whole-device
// faults hold until the table is cleared.
class FaultTable
{
public:
    static std::optional<Fault> Parse(const std::string &text, std::string *error);

    void Add(const Fault &fault);
    void Clear();

    // Called once for every command received, before the headset acts on it.
    // `dataPacket` is the DATA_PACKET number since the channel's last
    // START_DOWNLOAD (ignored for other commands). Returns the fault that
    // fires now, if any; every fault that reaches its count at this command
    // is used up, the first one added is applied.
    std::optional<Fault> Hit(SimChannel channel, SimCommand command, unsigned dataPacket);

    bool Silent() const { return Has(Fault::Kind::Silent); }
    bool NoReturn() const { return Has(Fault::Kind::NoReturn); }
    bool KeepMcu() const { return Has(Fault::Kind::KeepMcu); }

    struct Entry {
        Fault fault;
        unsigned seen = 0;
        bool fired = false;
    };
    const std::vector<Entry> &Entries() const { return m_entries; }

private:
    bool Has(Fault::Kind kind) const;

    std::vector<Entry> m_entries;
};

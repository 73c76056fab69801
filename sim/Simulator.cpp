/*
 * Runs a program against simulated USB headsets and turns its end into the simulator's own exit
 * status. Output reports enter through OnOutputReport, which lets the headset's model answer under
 * the unit's lock and hands back an effect code; ApplyEffects later turns queued codes into
 * unplugs and reboots, from an idle callback or before a control request. Control requests pass
 * through Execute to ExecuteFor, which changes the same units, the testbed and the reboot timers.
 * Each Unit ties together a model, its testbed index, its last node and its timers. Run sets up
 * handlers, bus, control socket and environment before it starts the program, as the program
 * inherits that environment.
 */
#include "sim/Simulator.h"

#include <csignal>
#include <cstdio>
#include <glib-unix.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <vector>

namespace {

// The time a headset stays on the bus after the answer that begins a reboot. "set leave-ms"
// overrides it for one headset, until a reset puts it back.
constexpr guint kLeaveAfterFinishMs = 100;

// The effects of answers, as the testbed's pumps queue them.
enum Effect : int {
    kEffectUnplug = 1,
    kEffectReboot = 2,
};
constexpr unsigned kMaxMinor = 63;

// Leaves *minor alone on failure. "7" and "07" both give 7; "64" is refused by the range check and
// "007" by its length.
bool ParseMinor(const std::string &text, unsigned *minor)
{
    // Two characters hold at most 99, so the sum below cannot overflow.
    if (text.empty() || text.size() > 2)
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > kMaxMinor)
        return false;
    *minor = value;
    return true;
}

// First word, and the rest after one space.
void SplitWord(const std::string &text, std::string *word, std::string *rest)
{
    // Without a space, find gives npos and the whole text becomes the word. Just one space is
    // dropped: "plug  5" with two spaces leaves " 5", which ParseMinor refuses. TEXT may be the
    // same string as *rest, as in Execute, because *word is written first.
    const auto space = text.find(' ');
    *word = text.substr(0, space);
    *rest = space == std::string::npos ? std::string() : text.substr(space + 1);
}


// The position in this list is the headset's device number in the testbed, so it has to follow the
// order of m_units.
std::vector<HidrawDevice::Identity> HeadsetIdentities(const SimConfig &config, const UsbController &controller)
{
    std::vector<HidrawDevice::Identity> ids;
    for (unsigned i = 0; i < config.headsets; ++i)
        ids.push_back(Testbed::HeadsetIdentity(config.HeadsetAt(i).serial, static_cast<int>(i),
                                               controller.PciAddress(), controller.Bus()));
    return ids;
}

// "@K" before a request: headset K of COUNT, as an index.
bool ParseSelector(const std::string &word, std::size_t count, std::size_t *index)
{
    // One or two digits after the "@". With three headsets "@3" gives index 2, while "@0" and "@4"
    // fail the range check below.
    if (word.size() < 2 || word.size() > 3 || word[0] != '@')
        return false;
    std::size_t k = 0;
    for (std::size_t i = 1; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9')
            return false;
        k = k * 10 + static_cast<std::size_t>(word[i] - '0');
    }
    if (k < 1 || k > count)
        return false;
    *index = k - 1;
    return true;
}

} // namespace

// The testbed's identities are built from m_controller, so the class has to declare m_controller
// before m_testbed: members are initialised in order of declaration.
Simulator::Simulator(const SimConfig &config)
    : m_config(config)
    , m_testbed(HeadsetIdentities(config, m_controller),
                Testbed::OtherIdentity(m_controller.PciAddress(), m_controller.Bus()))
{
    for (unsigned i = 0; i < config.headsets; ++i) {
        // Units are held by pointer so that their addresses stay fixed: the reboot timers keep a
        // raw Unit pointer, and reach the simulator through its sim field.
        auto unit = std::make_unique<Unit>();
        unit->sim = this;
        unit->index = static_cast<int>(i);
        unit->settings = config.HeadsetAt(i);
        // Headset 1 starts on /dev/hidraw0, headset 2 on /dev/hidraw1 and so on; Reset brings them
        // back to these numbers.
        unit->lastMinor = i;
        m_units.push_back(std::move(unit));
    }
    for (auto &unit : m_units) {
        unit->model.Reset(unit->settings);
        ResetFaults(*unit);
        unit->rebootMs = config.rebootMs;
        unit->leaveMs = kLeaveAfterFinishMs;
        unit->timing = config.timing;
        m_testbed.SetTiming(unit->index, unit->timing);
        unit->model.SetFreeBytes(config.freeBytes, static_cast<unsigned>(unit->index));
    }
}

// Timers go first, since their callbacks point into the units. After a Run that reached its end,
// Stop and Shutdown are called here a second time, so both have to allow that; when Run returned
// early, this is the one place that calls them.
Simulator::~Simulator()
{
    for (auto &unit : m_units)
        CancelReboot(*unit);
    m_control.Stop();
    m_testbed.Shutdown();
    if (m_loop)
        g_main_loop_unref(m_loop);
}

void Simulator::Log(const std::string &line) const
{
    // --quiet silences these lines alone. Failures are printed straight to stderr and still
    // appear.
    if (!m_config.quiet)
        std::fprintf(stderr, "qz7-sim: %s\n", line.c_str());
}

// With several headsets, each line names the headset it is about.
void Simulator::Log(const Unit &unit, const std::string &line) const
{
    // The number shown is the K of "@K", one more than the index.
    Log(m_units.size() > 1 ? "headset " + std::to_string(unit.index + 1) + ": " + line : line);
}

// A node name stays at its default when the device is unplugged. The other device is part of each
// headset's state, as all of them share the bus.
StateWriter::Bus Simulator::Bus(const Unit &unit) const
{
    StateWriter::Bus bus;
    if (m_testbed.IsPlugged(unit.index))
        bus.headsetNode = "/dev/hidraw" + std::to_string(m_testbed.Minor(unit.index));
    if (m_testbed.IsPlugged(Testbed::kOther))
        bus.otherNode = "/dev/hidraw" + std::to_string(m_testbed.Minor(Testbed::kOther));
    return bus;
}

// Looks at plugged headsets only: one that is away for a reboot does not hold its node. EXCEPT may
// be null to consider them all. The other device is not checked here, so callers that care compare
// its number themselves.
const Simulator::Unit *Simulator::HeadsetOnNode(unsigned minor, const Unit *except) const
{
    for (const auto &unit : m_units) {
        if (unit.get() != except && m_testbed.IsPlugged(unit->index) && m_testbed.Minor(unit->index) == minor)
            return unit.get();
    }
    return nullptr;
}

// Takes unit.lock itself, and a std::mutex cannot be locked twice by one thread, so callers must
// have released it.
void Simulator::ResetFaults(Unit &unit)
{
    // The command line's faults are the first headset's.
    std::lock_guard<std::mutex> lock(unit.lock);
    // Cleared first, or each reset would add the command line's faults once more.
    unit.model.Faults().Clear();
    if (unit.index == 0) {
        for (const Fault &fault : m_config.faults)
            unit.model.Faults().Add(fault);
    }
}

// The model is powered up before the node appears, so that the first report already meets a
// running headset. The caller must not hold unit.lock.
bool Simulator::PlugHeadset(Unit &unit, unsigned minor, std::string *error)
{
    {
        std::lock_guard<std::mutex> lock(unit.lock);
        unit.model.PowerUp();
    }
    if (!m_testbed.Plug(unit.index, minor, error))
        return false;
    // Changed on success only. A bare "plug" and the end of a reboot both go back to this number.
    unit.lastMinor = minor;
    Log(unit, "plugged /dev/hidraw" + std::to_string(minor));
    return true;
}

// Must be called without unit.lock: the headset's thread takes that lock in OnOutputReport, and
// waiting for the thread to stop while holding it could deadlock.
void Simulator::UnplugHeadset(Unit &unit)
{
    // A headset that is away for a reboot is already off the bus, so a second unplug does nothing
    // and logs nothing.
    if (!m_testbed.IsPlugged(unit.index))
        return;
    m_testbed.Unplug(unit.index); // its thread is stopped
    {
        std::lock_guard<std::mutex> lock(unit.lock);
        // Done after the thread has stopped, so that no report reaches a model that is powered
        // down.
        unit.model.PowerDown();
    }
    Log(unit, "unplugged /dev/hidraw" + std::to_string(unit.lastMinor));
}

// An id of 0 means that no timer is pending. Cancelling the leave timer keeps the headset on the
// bus; cancelling the return timer keeps it off.
void Simulator::CancelReboot(Unit &unit)
{
    if (unit.leaveTimer) {
        g_source_remove(unit.leaveTimer);
        unit.leaveTimer = 0;
    }
    if (unit.returnTimer) {
        g_source_remove(unit.returnTimer);
        unit.returnTimer = 0;
    }
}

// FINISH_DOWNLOAD was answered: the headset leaves the bus shortly after and
// comes back as the same node once it has restarted.
void Simulator::BeginReboot(Unit &unit)
{
    // A second reboot answer restarts the wait instead of leaving two timers running. With the
    // default delays the headset leaves after 100 ms and is back about 3000 ms later.
    CancelReboot(unit);
    unit.leaveTimer = g_timeout_add(
        unit.leaveMs,
        +[](gpointer data) -> gboolean {
            auto *unit = static_cast<Unit *>(data);
            Simulator *self = unit->sim;
            // This source ends when the callback returns, so its id is forgotten now; CancelReboot
            // would otherwise remove an id that no longer exists.
            unit->leaveTimer = 0;
            self->Log(*unit, "rebooting");
            self->UnplugHeadset(*unit);
            bool noReturn;
            {
                std::lock_guard<std::mutex> lock(unit->lock);
                // Read when the headset leaves, not when it answered, so a fault added or cleared
                // during the leave delay still counts.
                noReturn = unit->model.Faults().NoReturn();
            }
            if (noReturn) {
                self->Log(*unit, "the headset does not come back (noreturn)");
                return G_SOURCE_REMOVE;
            }
            // rebootMs is read here too, so a "set reboot-ms" made before the headset left applies
            // to this reboot.
            unit->returnTimer = g_timeout_add(
                unit->rebootMs,
                +[](gpointer data) -> gboolean {
                    auto *unit = static_cast<Unit *>(data);
                    unit->returnTimer = 0;
                    std::string error;
                    // Another headset may have been plugged on this node in the meantime, since a
                    // headset that is away does not reserve it.
                    if (unit->sim->HeadsetOnNode(unit->lastMinor, unit))
                        error = "its node /dev/hidraw" + std::to_string(unit->lastMinor) + " is taken";
                    else
                        unit->sim->PlugHeadset(*unit, unit->lastMinor, &error);
                    // There is no further attempt: the headset stays off the bus until a "plug" or
                    // "reset" request.
                    if (!error.empty())
                        std::fprintf(stderr, "qz7-sim: the headset could not come back: %s\n", error.c_str());
                    return G_SOURCE_REMOVE;
                },
                unit);
            return G_SOURCE_REMOVE;
        },
        &unit);
}

// Called for a report from the headset's own thread. The effect is only returned as a code:
// unplugging from here would make the thread wait for its own end.
ReportPump::Answer Simulator::OnOutputReport(Unit &unit, const std::uint8_t *report, std::size_t size)
{
    HeadsetModel::Output out;
    {
        std::lock_guard<std::mutex> lock(unit.lock);
        out = unit.model.HandleOutputReport(report, size);
    }
    if (!out.fault.empty())
        Log(unit, "fault " + out.fault + " fired");
    ReportPump::Answer answer;
    answer.report = std::move(out.report);
    switch (out.effect) {
    case HeadsetModel::Output::Effect::Unplug:
        answer.effect = kEffectUnplug;
        // Unplug marks its answer as the last one. Reboot does not, because the headset stays
        // plugged until its leave timer fires.
        answer.last = true;
        break;
    case HeadsetModel::Output::Effect::Reboot:
        answer.effect = kEffectReboot;
        break;
    case HeadsetModel::Output::Effect::None:
        break;
    }
    return answer;
}

void Simulator::ApplyEffects()
{
    for (auto &unit : m_units) {
        for (int effect : m_testbed.TakeEffects(unit->index)) {
            if (effect == kEffectUnplug) {
                // Without this a return timer still pending would plug the headset in again.
                CancelReboot(*unit);
                UnplugHeadset(*unit);
            } else if (effect == kEffectReboot) {
                BeginReboot(*unit);
            }
        }
    }
}

std::string Simulator::Reset()
{
    if (m_testbed.IsPlugged(Testbed::kOther)) {
        // The other device may sit on a headset's home node. With one headset moved to node 5,
        // "other-plug" picks node 0, which the headset needs back below.
        m_testbed.Unplug(Testbed::kOther);
        Log("other device unplugged");
    }
    // Every headset as it started, on its own node: those elsewhere leave
    // first, so that none finds its node taken.
    for (auto &unit : m_units) {
        // A reboot under way is dropped; a headset that was away is plugged by the second loop.
        CancelReboot(*unit);
        {
            std::lock_guard<std::mutex> lock(unit->lock);
            unit->model.Reset(unit->settings);
        }
        ResetFaults(*unit);
        unit->rebootMs = m_config.rebootMs;
        unit->leaveMs = kLeaveAfterFinishMs;
        unit->timing = m_config.timing;
        m_testbed.SetTiming(unit->index, unit->timing);
        // The testbed holds the serial apart from the model, so both are put back after a "set
        // serial".
        m_testbed.SetHeadsetSerial(unit->index, unit->settings.serial);
        const unsigned home = static_cast<unsigned>(unit->index);
        // A headset already on its home node stays plugged, so the host sees no unplug for it.
        // With headsets 1 and 2 on each other's nodes, both leave here before either is plugged
        // again.
        if (m_testbed.IsPlugged(unit->index) && m_testbed.Minor(unit->index) != home)
            UnplugHeadset(*unit);
    }
    for (auto &unit : m_units) {
        if (!m_testbed.IsPlugged(unit->index)) {
            std::string error;
            // The first failure ends the reset, leaving later headsets that were away unplugged.
            if (!PlugHeadset(*unit, static_cast<unsigned>(unit->index), &error))
                return "error: " + error;
        }
    }
    return "ok";
}

std::string Simulator::Execute(const std::string &request)
{
    // Effects of reports already answered may still wait for the idle callback. Applying them
    // first lets a "state" sent right after an unplug fault show the headset gone.
    ApplyEffects();
    std::string command, rest;
    SplitWord(request, &command, &rest);
    if (command == "seat-user") {
        // Another user logs in at the seat: the nodes are theirs now.
        unsigned uid = 0;
        // ParseRebootMs serves here as a plain parser of unsigned numbers; "none" becomes -1,
        // which leaves the nodes to root alone.
        if (rest != "none" && !SimConfig::ParseRebootMs(rest, &uid))
            return "error: seat-user needs a user id or none";
        m_testbed.GiveToSeat(rest == "none" ? -1 : long(uid));
        return "ok";
    }
    if (!command.empty() && command[0] == '@') {
        std::size_t index = 0;
        if (!ParseSelector(command, m_units.size(), &index))
            return "error: no headset " + command + " (@1 to @" + std::to_string(m_units.size()) + ")";
        // "@2 set model X" came apart as "@2" and "set model X"; this second split gives "set" and
        // "model X".
        SplitWord(rest, &command, &rest);
        // These act on the whole bus. Without a selector they pass through ExecuteFor with the
        // first headset, which they do not use.
        if (command == "other-plug" || command == "other-unplug" || command == "reset")
            return "error: " + command + " is not for one headset";
        if (command.empty())
            return "error: empty request";
        return ExecuteFor(*m_units[index], command, rest);
    }
    return ExecuteFor(*m_units.front(), command, rest);
}

// Replies start with "ok" or "error: ". Requests without arguments check that REST is empty, so
// "unplug 3" falls through to the unknown request at the end. The caller must not hold unit.lock.
std::string Simulator::ExecuteFor(Unit &unit, const std::string &command, const std::string &rest)
{
    const bool headsetPlugged = m_testbed.IsPlugged(unit.index);
    const bool otherPlugged = m_testbed.IsPlugged(Testbed::kOther);

    if (command == "unplug" && rest.empty()) {
        // Also stops a rebooting headset from coming back.
        CancelReboot(unit);
        UnplugHeadset(unit);
        return "ok";
    }
    if (command == "plug") {
        unsigned minor = unit.lastMinor;
        if (!rest.empty() && !ParseMinor(rest, &minor))
            return "error: plug takes a node number from 0 to 63";
        if (headsetPlugged) {
            // Plugging again on the same node succeeds and changes nothing; moving to another node
            // needs an "unplug" first.
            if (m_testbed.Minor(unit.index) == minor)
                return "ok";
            return "error: already plugged as /dev/hidraw" + std::to_string(m_testbed.Minor(unit.index));
        }
        if (otherPlugged && m_testbed.Minor(Testbed::kOther) == minor)
            return "error: /dev/hidraw" + std::to_string(minor) + " belongs to the other device";
        if (const Unit *owner = HeadsetOnNode(minor, &unit))
            return "error: /dev/hidraw" + std::to_string(minor) + " belongs to headset " + std::to_string(owner->index + 1);
        // Cancelled only after the checks, so that a refused "plug" leaves a rebooting headset
        // free to come back by itself.
        CancelReboot(unit);
        std::string error;
        if (!PlugHeadset(unit, minor, &error))
            return "error: " + error;
        return "ok";
    }
    if (command == "other-plug" && rest.empty()) {
        if (otherPlugged)
            return "ok";
        // A number no headset has or had.
        unsigned minor = 0;
        // Finds the lowest free number, counting lastMinor so that a headset that is away can
        // return to its node. Three headsets on 0, 1 and 2 give 3. A plugged headset's node is its
        // lastMinor, so kMaxHeadsets headsets block at most 24 numbers and the result stays within
        // kMaxMinor.
        for (bool taken = true; taken;) {
            taken = false;
            for (const auto &u : m_units)
                taken = taken || minor == u->lastMinor || HeadsetOnNode(minor, nullptr);
            if (taken)
                ++minor;
        }
        std::string error;
        if (!m_testbed.Plug(Testbed::kOther, minor, &error))
            return "error: " + error;
        Log("other device plugged /dev/hidraw" + std::to_string(minor));
        return "ok";
    }
    if (command == "other-unplug" && rest.empty()) {
        if (otherPlugged) {
            m_testbed.Unplug(Testbed::kOther);
            Log("other device unplugged");
        }
        return "ok";
    }
    if (command == "set") {
        std::string key, value;
        SplitWord(rest, &key, &value);
        if (key == "usb-timing" || key == "reply-us") {
            // Works on a copy, so a bad value leaves the timing as it was, and setting the speed
            // keeps the reply delay.
            ReportPump::Timing timing = unit.timing;
            if (key == "usb-timing" ? !SimConfig::ParseUsbTiming(value, &timing.speed)
                                    : !SimConfig::ParseRebootMs(value, &timing.replyUs))
                return key == "usb-timing" ? "error: expected fast or full-speed" : "error: expected a number of microseconds";
            unit.timing = timing;
            m_testbed.SetTiming(unit.index, timing);
            return "ok";
        }
        // The settings from here on mostly belong to the model, which the headset's thread uses as
        // well.
        std::lock_guard<std::mutex> lock(unit.lock);
        if (key == "model" || key == "serial") {
            if (!SimConfig::CheckText(value))
                return "error: at most 59 characters";
            if (key == "model")
                unit.model.SetModel(value);
            else {
                unit.model.SetSerial(value);
                // unit.settings is not touched, so "reset" brings back the serial of the command
                // line.
                m_testbed.SetHeadsetSerial(unit.index, value);
            }
            return "ok";
        }
        if (key == "mcu") {
            std::array<std::uint8_t, 3> version;
            if (!SimConfig::ParseMcuVersion(value, &version))
                return "error: expected NN.NN.NN";
            unit.model.SetMcuVersion(version);
            return "ok";
        }
        if (key == "dsp1" || key == "dsp2") {
            HeadsetSettings::DspSlot slot;
            if (!SimConfig::ParseDspSlot(value, &slot))
                return "error: expected NN.NN.NN.NN or invalid";
            unit.model.SetDspSlot(key == "dsp1" ? 1 : 2, slot);
            return "ok";
        }
        if (key == "reboot-ms" || key == "leave-ms") {
            // A timer already running keeps the delay it was started with.
            if (!SimConfig::ParseRebootMs(value, key == "reboot-ms" ? &unit.rebootMs : &unit.leaveMs))
                return "error: expected a number of milliseconds";
            return "ok";
        }
        return "error: set takes model, serial, mcu, dsp1, dsp2, reboot-ms, leave-ms, usb-timing or reply-us";
    }
    if (command == "fault") {
        std::string error;
        auto fault = FaultTable::Parse(rest, &error);
        if (!fault)
            return "error: " + error;
        std::lock_guard<std::mutex> lock(unit.lock);
        // Added to the faults already there; nothing is replaced.
        unit.model.Faults().Add(*fault);
        return "ok";
    }
    if (command == "clear-faults" && rest.empty()) {
        std::lock_guard<std::mutex> lock(unit.lock);
        // This drops the command line's faults too, until a "reset" restores them.
        unit.model.Faults().Clear();
        return "ok";
    }
    if (command == "state" && rest.empty()) {
        const StateWriter::Bus bus = Bus(unit);
        std::lock_guard<std::mutex> lock(unit.lock);
        return "ok " + StateWriter::ToJson(unit.model, bus);
    }
    if (command == "reset" && rest.empty())
        return Reset();
    if (command.empty())
        return "error: empty request";
    return "error: unknown request '" + (rest.empty() ? command : command + " " + rest) + "'";
}

// Blocks until the program has ended. Returns its exit status, 127 when it cannot be started, or
// 125 when the simulator itself fails.
int Simulator::Run()
{
    std::string error;
    // Set before any headset is plugged, so that no report arrives without a handler. The
    // testbed's device number is the index into m_units.
    m_testbed.SetReportHandler([this](Testbed::Device headset, const std::uint8_t *report, std::size_t size) {
        return OnOutputReport(*m_units[static_cast<std::size_t>(headset)], report, size);
    });
    // From a headset's thread to the main loop.
    m_testbed.SetEffectNotifier([this] {
        // g_idle_add may be called from any thread. The unplugging and the timers then run in the
        // main loop rather than in the headset's thread.
        g_idle_add(
            +[](gpointer self) -> gboolean {
                static_cast<Simulator *>(self)->ApplyEffects();
                return G_SOURCE_REMOVE;
            },
            this);
    });
    if (m_config.freeBytes)
        Log("free bytes of every reply drawn from seed " + std::to_string(m_config.freeBytes));
    bool started = m_testbed.Start(&error);
    // Once something has failed, the short circuit skips the remaining headsets, and ERROR keeps
    // the first message.
    for (auto &unit : m_units)
        started = started && PlugHeadset(*unit, static_cast<unsigned>(unit->index), &error);
    if (started && m_config.seatUser >= 0)
        m_testbed.GiveToSeat(m_config.seatUser);
    if (!started) {
        std::fprintf(stderr, "qz7-sim: %s\n", error.c_str());
        return 125;
    }
    if (!m_control.Start([this](const std::string &request) { return Execute(request); }, &error)) {
        std::fprintf(stderr, "qz7-sim: %s\n", error.c_str());
        return 125;
    }
    g_setenv("QZ7_SIM_CONTROL", m_control.Path().c_str(), TRUE);
    Log("control socket " + m_control.Path() + " (qz7-sim ctl --socket " + m_control.Path() + " REQUEST)");
    // The controller the headsets hang from, for scripts that look for a
    // port: PROGRAM itself finds the headsets as on any computer.
    g_setenv("QZ7_SIM_CONTROLLER", m_controller.PciAddress().c_str(), TRUE);
    Log("USB controller " + m_controller.PciAddress() + " (bus " + std::to_string(m_controller.Bus()) + ")");

    // Whatever is meant for us is meant for PROGRAM: it decides when we end.
    // Installed before PROGRAM starts; they are dispatched from the loop,
    // by when its pid is known.
    m_loop = g_main_loop_new(nullptr, FALSE);
    // A GLib callback gets a single pointer, so the simulator and the signal number travel
    // together; the destroy function frees the pair with its source.
    struct Forward {
        Simulator *self;
        int signal;
    };
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        g_unix_signal_add_full(
            G_PRIORITY_HIGH, sig,
            +[](gpointer data) -> gboolean {
                auto *f = static_cast<Forward *>(data);
                // kill with a pid of 0 or -1 would signal a whole process group or every process
                // it may reach, so nothing is sent without a running child.
                if (f->self->m_childPid > 0)
                    ::kill(f->self->m_childPid, f->signal);
                // The source stays installed, so a second Ctrl-C is forwarded too.
                return G_SOURCE_CONTINUE;
            },
            new Forward{this, sig}, +[](gpointer data) { delete static_cast<Forward *>(data); });
    }

    std::vector<char *> argv;
    for (const std::string &arg : m_config.program)
        argv.push_back(const_cast<char *>(arg.c_str()));
    // The entries point into m_config.program's strings, and the list has to end with a null
    // pointer.
    argv.push_back(nullptr);
    GPid pid = 0;
    GError *gerror = nullptr;
    // PROGRAM is told to end should we die first: its device is gone.
    auto childSetup = +[](gpointer) { ::prctl(PR_SET_PDEATHSIG, SIGTERM); };
    // DO_NOT_REAP_CHILD leaves the exit status to the child watch below. Without
    // CHILD_INHERITS_STDIN the program would read from /dev/null. The setup function runs between
    // fork and exec, where little more than a plain system call is allowed.
    if (!g_spawn_async(nullptr, argv.data(), nullptr,
                       static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH |
                                                G_SPAWN_CHILD_INHERITS_STDIN),
                       childSetup, nullptr, &pid, &gerror)) {
        std::fprintf(stderr, "qz7-sim: cannot run %s: %s\n", argv[0], gerror ? gerror->message : "?");
        g_clear_error(&gerror);
        return 127;
    }
    m_childPid = pid;
    // A program that has already ended by now is not missed: it stays a zombie until the watch
    // collects its status.
    g_child_watch_add(
        pid,
        +[](GPid child, gint status, gpointer data) {
            auto *self = static_cast<Simulator *>(data);
            // As in a shell: exit code 3 gives 3, and an end by SIGTERM (15) gives 143.
            self->m_exitStatus = WIFEXITED(status)     ? WEXITSTATUS(status)
                                 : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                                       : 125;
            // The system may reuse the number once the child is reaped, so signals must no longer
            // go to it.
            self->m_childPid = -1;
            g_spawn_close_pid(child);
            g_main_loop_quit(self->m_loop);
        },
        this);
    g_main_loop_run(m_loop);

    // The state is taken before Shutdown, while the headsets still have their nodes.
    int status = m_exitStatus;
    for (auto &unit : m_units) {
        const std::string path = m_config.StateOutAt(static_cast<unsigned>(unit->index));
        std::string json;
        if (!path.empty()) {
            const StateWriter::Bus bus = Bus(*unit);
            // The headset's thread may still be answering, so the text is made under the lock; the
            // file is written after its release, so that a slow disk does not hold the thread up.
            std::lock_guard<std::mutex> lock(unit->lock);
            json = StateWriter::ToJson(unit->model, bus);
        }
        if (!path.empty() && !StateWriter::WriteFile(path, json)) {
            std::fprintf(stderr, "qz7-sim: cannot write %s\n", path.c_str());
            // The program's own failure takes precedence: 3 stays 3, while 0 becomes 125.
            if (status == 0)
                status = 125;
        }
        CancelReboot(*unit);
    }
    m_control.Stop();
    m_testbed.Shutdown();
    return status;
}

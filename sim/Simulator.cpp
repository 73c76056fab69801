#include "sim/Simulator.h"

#include <csignal>
#include <cstdio>
#include <glib-unix.h>
#include <glib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <vector>

namespace {

constexpr guint kLeaveAfterFinishMs = 100;
constexpr unsigned kMaxMinor = 63;

bool ParseMinor(const std::string &text, unsigned *minor)
{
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
    const auto space = text.find(' ');
    *word = text.substr(0, space);
    *rest = space == std::string::npos ? std::string() : text.substr(space + 1);
}

} // namespace

Simulator::Simulator(const SimConfig &config)
    : m_config(config)
    , m_rebootMs(config.rebootMs)
    , m_leaveMs(kLeaveAfterFinishMs)
    , m_model(config.headset)
    , m_testbed(Testbed::HeadsetIdentity(config.headset.serial), Testbed::OtherIdentity())
{
    for (const Fault &fault : config.faults)
        m_model.Faults().Add(fault);
}

Simulator::~Simulator()
{
    CancelReboot();
    m_control.Stop();
    m_testbed.Shutdown();
    if (m_loop)
        g_main_loop_unref(m_loop);
}

void Simulator::Log(const std::string &line) const
{
    if (!m_config.quiet)
        std::fprintf(stderr, "qz7-sim: %s\n", line.c_str());
}

StateWriter::Bus Simulator::Bus() const
{
    StateWriter::Bus bus;
    if (m_testbed.IsPlugged(Testbed::Device::Headset))
        bus.headsetNode = "/dev/hidraw" + std::to_string(m_testbed.Minor(Testbed::Device::Headset));
    if (m_testbed.IsPlugged(Testbed::Device::Other))
        bus.otherNode = "/dev/hidraw" + std::to_string(m_testbed.Minor(Testbed::Device::Other));
    return bus;
}

bool Simulator::PlugHeadset(unsigned minor, std::string *error)
{
    m_model.PowerUp();
    if (!m_testbed.Plug(Testbed::Device::Headset, minor, error))
        return false;
    m_lastMinor = minor;
    Log("plugged /dev/hidraw" + std::to_string(minor));
    return true;
}

void Simulator::UnplugHeadset()
{
    if (!m_testbed.IsPlugged(Testbed::Device::Headset))
        return;
    m_testbed.Unplug(Testbed::Device::Headset);
    m_model.PowerDown();
    Log("unplugged /dev/hidraw" + std::to_string(m_lastMinor));
}

void Simulator::CancelReboot()
{
    if (m_leaveTimer) {
        g_source_remove(m_leaveTimer);
        m_leaveTimer = 0;
    }
    if (m_returnTimer) {
        g_source_remove(m_returnTimer);
        m_returnTimer = 0;
    }
}

// FINISH_DOWNLOAD was answered: the headset leaves the bus shortly after and
// comes back as the same node once it has restarted.
void Simulator::BeginReboot()
{
    CancelReboot();
    m_leaveTimer = g_timeout_add(
        m_leaveMs,
        +[](gpointer data) -> gboolean {
            auto *self = static_cast<Simulator *>(data);
            self->m_leaveTimer = 0;
            self->Log("rebooting");
            self->UnplugHeadset();
            if (self->m_model.Faults().NoReturn()) {
                self->Log("the headset does not come back (noreturn)");
                return G_SOURCE_REMOVE;
            }
            self->m_returnTimer = g_timeout_add(
                self->m_rebootMs,
                +[](gpointer data) -> gboolean {
                    auto *self = static_cast<Simulator *>(data);
                    self->m_returnTimer = 0;
                    std::string error;
                    if (!self->PlugHeadset(self->m_lastMinor, &error))
                        std::fprintf(stderr, "qz7-sim: the headset could not come back: %s\n", error.c_str());
                    return G_SOURCE_REMOVE;
                },
                self);
            return G_SOURCE_REMOVE;
        },
        this);
}

void Simulator::OnOutputReport(const std::uint8_t *report, std::size_t size)
{
    HeadsetModel::Output out = m_model.HandleOutputReport(report, size);
    if (!out.fault.empty())
        Log("fault " + out.fault + " fired");
    if (!out.report.empty())
        m_testbed.SendReport(out.report);
    switch (out.effect) {
    case HeadsetModel::Output::Effect::Unplug:
        CancelReboot();
        UnplugHeadset();
        break;
    case HeadsetModel::Output::Effect::Reboot:
        BeginReboot();
        break;
    case HeadsetModel::Output::Effect::None:
        break;
    }
}

std::string Simulator::Reset()
{
    CancelReboot();
    if (m_testbed.IsPlugged(Testbed::Device::Other)) {
        m_testbed.Unplug(Testbed::Device::Other);
        Log("other device unplugged");
    }
    m_model.Reset(m_config.headset);
    m_model.Faults().Clear();
    for (const Fault &fault : m_config.faults)
        m_model.Faults().Add(fault);
    m_rebootMs = m_config.rebootMs;
    m_leaveMs = kLeaveAfterFinishMs;
    m_testbed.SetHeadsetSerial(m_config.headset.serial);
    if (m_testbed.IsPlugged(Testbed::Device::Headset) && m_testbed.Minor(Testbed::Device::Headset) != 0)
        UnplugHeadset();
    if (!m_testbed.IsPlugged(Testbed::Device::Headset)) {
        std::string error;
        if (!PlugHeadset(0, &error))
            return "error: " + error;
    }
    return "ok";
}

std::string Simulator::Execute(const std::string &request)
{
    std::string command, rest;
    SplitWord(request, &command, &rest);
    const bool headsetPlugged = m_testbed.IsPlugged(Testbed::Device::Headset);
    const bool otherPlugged = m_testbed.IsPlugged(Testbed::Device::Other);

    if (command == "unplug" && rest.empty()) {
        // Also stops a rebooting headset from coming back.
        CancelReboot();
        UnplugHeadset();
        return "ok";
    }
    if (command == "plug") {
        unsigned minor = m_lastMinor;
        if (!rest.empty() && !ParseMinor(rest, &minor))
            return "error: plug takes a node number from 0 to 63";
        if (headsetPlugged) {
            if (m_testbed.Minor(Testbed::Device::Headset) == minor)
                return "ok";
            return "error: already plugged as /dev/hidraw" + std::to_string(m_testbed.Minor(Testbed::Device::Headset));
        }
        if (otherPlugged && m_testbed.Minor(Testbed::Device::Other) == minor)
            return "error: /dev/hidraw" + std::to_string(minor) + " belongs to the other device";
        CancelReboot();
        std::string error;
        if (!PlugHeadset(minor, &error))
            return "error: " + error;
        return "ok";
    }
    if (command == "other-plug" && rest.empty()) {
        if (otherPlugged)
            return "ok";
        unsigned minor = 0;
        while (minor == m_lastMinor ||
               (headsetPlugged && minor == m_testbed.Minor(Testbed::Device::Headset)))
            ++minor;
        std::string error;
        if (!m_testbed.Plug(Testbed::Device::Other, minor, &error))
            return "error: " + error;
        Log("other device plugged /dev/hidraw" + std::to_string(minor));
        return "ok";
    }
    if (command == "other-unplug" && rest.empty()) {
        if (otherPlugged) {
            m_testbed.Unplug(Testbed::Device::Other);
            Log("other device unplugged");
        }
        return "ok";
    }
    if (command == "set") {
        std::string key, value;
        SplitWord(rest, &key, &value);
        if (key == "model" || key == "serial") {
            if (!SimConfig::CheckText(value))
                return "error: at most 59 characters";
            if (key == "model")
                m_model.SetModel(value);
            else {
                m_model.SetSerial(value);
                m_testbed.SetHeadsetSerial(value);
            }
            return "ok";
        }
        if (key == "mcu") {
            std::array<std::uint8_t, 3> version;
            if (!SimConfig::ParseMcuVersion(value, &version))
                return "error: expected NN.NN.NN";
            m_model.SetMcuVersion(version);
            return "ok";
        }
        if (key == "dsp1" || key == "dsp2") {
            HeadsetSettings::DspSlot slot;
            if (!SimConfig::ParseDspSlot(value, &slot))
                return "error: expected NN.NN.NN.NN or invalid";
            m_model.SetDspSlot(key == "dsp1" ? 1 : 2, slot);
            return "ok";
        }
        if (key == "reboot-ms" || key == "leave-ms") {
            if (!SimConfig::ParseRebootMs(value, key == "reboot-ms" ? &m_rebootMs : &m_leaveMs))
                return "error: expected a number of milliseconds";
            return "ok";
        }
        return "error: set takes model, serial, mcu, dsp1, dsp2, reboot-ms or leave-ms";
    }
    if (command == "fault") {
        std::string error;
        auto fault = FaultTable::Parse(rest, &error);
        if (!fault)
            return "error: " + error;
        m_model.Faults().Add(*fault);
        return "ok";
    }
    if (command == "clear-faults" && rest.empty()) {
        m_model.Faults().Clear();
        return "ok";
    }
    if (command == "state" && rest.empty())
        return "ok " + StateWriter::ToJson(m_model, Bus());
    if (command == "reset" && rest.empty())
        return Reset();
    if (command.empty())
        return "error: empty request";
    return "error: unknown request '" + request + "'";
}

int Simulator::Run()
{
    std::string error;
    m_testbed.SetReportHandler(
        [this](const std::uint8_t *report, std::size_t size) { OnOutputReport(report, size); });
    if (!m_testbed.Start(&error) || !PlugHeadset(0, &error)) {
        std::fprintf(stderr, "qz7-sim: %s\n", error.c_str());
        return 125;
    }
    if (!m_control.Start([this](const std::string &request) { return Execute(request); }, &error)) {
        std::fprintf(stderr, "qz7-sim: %s\n", error.c_str());
        return 125;
    }
    g_setenv("QZ7_SIM_CONTROL", m_control.Path().c_str(), TRUE);

    // Whatever is meant for us is meant for PROGRAM: it decides when we end.
    // Installed before PROGRAM starts; they are dispatched from the loop,
    // by when its pid is known.
    m_loop = g_main_loop_new(nullptr, FALSE);
    struct Forward {
        Simulator *self;
        int signal;
    };
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        g_unix_signal_add_full(
            G_PRIORITY_HIGH, sig,
            +[](gpointer data) -> gboolean {
                auto *f = static_cast<Forward *>(data);
                if (f->self->m_childPid > 0)
                    ::kill(f->self->m_childPid, f->signal);
                return G_SOURCE_CONTINUE;
            },
            new Forward{this, sig}, +[](gpointer data) { delete static_cast<Forward *>(data); });
    }

    std::vector<char *> argv;
    for (const std::string &arg : m_config.program)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    GPid pid = 0;
    GError *gerror = nullptr;
    // PROGRAM is told to end should we die first: its device is gone.
    auto childSetup = +[](gpointer) { ::prctl(PR_SET_PDEATHSIG, SIGTERM); };
    if (!g_spawn_async(nullptr, argv.data(), nullptr,
                       static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH |
                                                G_SPAWN_CHILD_INHERITS_STDIN),
                       childSetup, nullptr, &pid, &gerror)) {
        std::fprintf(stderr, "qz7-sim: cannot run %s: %s\n", argv[0], gerror ? gerror->message : "?");
        g_clear_error(&gerror);
        return 127;
    }
    m_childPid = pid;
    g_child_watch_add(
        pid,
        +[](GPid child, gint status, gpointer data) {
            auto *self = static_cast<Simulator *>(data);
            self->m_exitStatus = WIFEXITED(status)     ? WEXITSTATUS(status)
                                 : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                                       : 125;
            self->m_childPid = -1;
            g_spawn_close_pid(child);
            g_main_loop_quit(self->m_loop);
        },
        this);
    g_main_loop_run(m_loop);

    int status = m_exitStatus;
    if (!m_config.stateOut.empty()) {
        if (!StateWriter::WriteFile(m_config.stateOut, StateWriter::ToJson(m_model, Bus()))) {
            std::fprintf(stderr, "qz7-sim: cannot write %s\n", m_config.stateOut.c_str());
            if (status == 0)
                status = 125;
        }
    }
    CancelReboot();
    m_control.Stop();
    m_testbed.Shutdown();
    return status;
}

#pragma once

#include "sim/ControlChannel.h"
#include "sim/HeadsetModel.h"
#include "sim/SimConfig.h"
#include "sim/StateWriter.h"
#include "sim/Testbed.h"

#include <string>

typedef struct _GMainLoop GMainLoop;

// Runs PROGRAM against the simulated headset: the testbed with the headset
// plugged as /dev/hidraw0, the control socket named in $QZ7_SIM_CONTROL, the
// headset's reboot after a finished MCU download, and the final state.
class Simulator
{
public:
    explicit Simulator(const SimConfig &config);
    ~Simulator();
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // PROGRAM's exit status (128 + signal when it was killed), or 125 when
    // the simulator itself could not start, 127 when PROGRAM could not.
    int Run();

    // One control request; returns the reply line ("ok ..." or "error: ...").
    std::string Execute(const std::string &request);

private:
    void OnOutputReport(const std::uint8_t *report, std::size_t size);
    bool PlugHeadset(unsigned minor, std::string *error);
    void UnplugHeadset();
    void BeginReboot();
    void CancelReboot();
    std::string Reset();
    StateWriter::Bus Bus() const;
    void Log(const std::string &line) const;

    SimConfig m_config;
    unsigned m_rebootMs;
    unsigned m_leaveMs;         // from FINISH_DOWNLOAD's answer to leaving the bus
    HeadsetModel m_model;
    Testbed m_testbed;
    ControlChannel m_control;
    GMainLoop *m_loop = nullptr;
    unsigned m_lastMinor = 0;   // the headset's node number, kept across unplugs
    unsigned m_leaveTimer = 0;  // reboot: the headset leaves the bus
    unsigned m_returnTimer = 0; // reboot: the headset is back
    int m_childPid = -1;
    int m_exitStatus = 0;
};

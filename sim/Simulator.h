#pragma once

#include "sim/ControlChannel.h"
#include "sim/HeadsetModel.h"
#include "sim/SimConfig.h"
#include "sim/StateWriter.h"
#include "sim/Testbed.h"
#include "sim/UsbController.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _GMainLoop GMainLoop;

// Runs PROGRAM against the simulated headsets: the testbed with headset K
// plugged as /dev/hidraw(K-1), the control socket named in $QZ7_SIM_CONTROL,
// each headset's reboot after a finished MCU download, and the final states.
//
// Each headset answers its reports on its own thread (the testbed's pump);
// everything else runs on the main loop. What an answer sets off (leaving
// the bus, a reboot) comes back to the main loop as the answer's effect,
// taken before every control request, so that a client that has read an
// answer finds its effect done when it asks next.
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
    // "@K REQUEST" addresses headset K; without it, headset 1.
    std::string Execute(const std::string &request);

private:
    // One simulated headset and what it does on its own.
    struct Unit {
        Simulator *sim = nullptr;
        int index = 0;
        HeadsetSettings settings; // as started, and after a reset
        std::mutex lock;          // the model: its thread answers, the main loop controls
        HeadsetModel model;
        ReportPump::Timing timing;
        unsigned rebootMs = 0;
        unsigned leaveMs = 0;     // from FINISH_DOWNLOAD's answer to leaving the bus
        unsigned lastMinor = 0;   // its node number, kept across unplugs
        unsigned leaveTimer = 0;  // reboot: the headset leaves the bus
        unsigned returnTimer = 0; // reboot: the headset is back
    };

    std::string ExecuteFor(Unit &unit, const std::string &command, const std::string &rest);
    // On the headset's thread.
    ReportPump::Answer OnOutputReport(Unit &unit, const std::uint8_t *report, std::size_t size);
    // What the answers written so far set off, on the main loop.
    void ApplyEffects();
    bool PlugHeadset(Unit &unit, unsigned minor, std::string *error);
    void UnplugHeadset(Unit &unit);
    void BeginReboot(Unit &unit);
    void CancelReboot(Unit &unit);
    // The headset other than EXCEPT whose node is /dev/hidrawMINOR, or null.
    const Unit *HeadsetOnNode(unsigned minor, const Unit *except) const;
    void ResetFaults(Unit &unit);
    std::string Reset();
    StateWriter::Bus Bus(const Unit &unit) const;
    void Log(const Unit &unit, const std::string &line) const;
    void Log(const std::string &line) const;

    SimConfig m_config;
    std::vector<std::unique_ptr<Unit>> m_units;
    // Claimed before the headsets are made: their ports are its.
    UsbController m_controller;
    Testbed m_testbed;
    ControlChannel m_control;
    GMainLoop *m_loop = nullptr;
    int m_childPid = -1;
    int m_exitStatus = 0;
};

#pragma once

#include "sim/ControlClient.h"

#include <QJsonObject>
#include <QString>
#include <string>

// Client of the simulator's control socket ($QZ7_SIM_CONTROL), for tests that
// run inside qz7-sim. One request line out, one reply line back ("ok ..." or
// "error: ..."). Requests: unplug | plug [N] | other-plug | other-unplug |
// set model|serial|mcu|dsp1|dsp2|reboot-ms|leave-ms|usb-timing|reply-us VALUE | fault FAULT | clear-faults |
// state | reset; "@K REQUEST" is for headset K of qz7-sim --headsets N (headset 1 without it).
class SimControl
{
public:
    SimControl();
    ~SimControl();
    SimControl(const SimControl &) = delete;
    SimControl &operator=(const SimControl &) = delete;

    // True when this process runs inside qz7-sim.
    static bool Available();

    // The reply line without its line end; "error: ..." when the simulator
    // cannot be reached.
    std::string Command(const std::string &request);
    bool Ok(const std::string &request);
    // The simulator's state (the reply to "state"); empty when unavailable.
    QJsonObject State();

    // The port of the simulated headset on port path PATH ("1", "10.1") of
    // the simulator's own USB controller ($QZ7_SIM_CONTROLLER; two
    // simulators at once have different ones): "usb-0000:00:14.0-1/input0".
    static QString Port(const QString &path);
    // The same as the tool shows it: "00:14.0-1".
    static QString ShownPort(const QString &path);

private:
    ControlClient m_client;
};

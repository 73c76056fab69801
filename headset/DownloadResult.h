#pragma once

// How a download ended, as the download reports it.
enum class DownloadResult {
    Success,
    DspFailure,   // the DSP image failed; the headset is still connected
    McuFailure,   // the MCU image failed; the headset is still connected
    Disconnected, // a step failed and the headset is gone
    Busy,         // another program is writing to the headset: nothing was sent
    InUse,        // another program kept the headset for longer than an exchange lasts: nothing was sent
    NoCommunication, // the headset could not be held at all: nothing was sent
    NoPortLock,   // the headset's USB port could not be locked (CUSB::PortLockProblem): nothing was sent
};

#pragma once

// Where the firmware release built into the program comes from: a release
// folder of the headset's firmware (cmake -DTALVO_RELEASE_DIR=...), or the
// images generated for development and the tests, which no headset runs.
class ReleaseOrigin
{
public:
    // True when the embedded images are the generated stand-ins.
    static bool IsStandIn();
};

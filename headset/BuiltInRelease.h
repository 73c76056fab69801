#pragma once

#include "headset/FirmwareRelease.h"

// The firmware release built into the program: the resources
// INSTRUCTIONS_FILE/128 (the manifest), DSP_FIRMWARE_IMAGE/141 and
// MCU_FIRMWARE_IMAGE/142, read once, on first use, for the whole run. Safe to
// call from any thread; the release's image bytes stay valid to the end.
class BuiltInRelease
{
public:
    static const FirmwareRelease &Get();
};

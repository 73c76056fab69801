#pragma once

#include "usb/HidCaps.h"

#include <cstddef>
#include <cstdint>

// Reads a HID report descriptor far enough to learn the longest input and
// output report, in bytes with the report ID when the device numbers its
// reports. Returns false for a descriptor that is cut short or malformed.
class ReportDescriptor
{
public:
    static bool Parse(const std::uint8_t *data, std::size_t size, HidCaps &caps);
};

#pragma once

#include <cstdint>

// The two report lengths the link needs of a HID device, each in bytes with
// the report ID included.
struct HidCaps
{
    std::uint16_t InputReportByteLength = 0;
    std::uint16_t OutputReportByteLength = 0;
};

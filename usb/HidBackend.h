#pragma once

#include "usb/HidCaps.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One HID interface as the host lists it.
struct HidDeviceInfo
{
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // Where the device is plugged in (its USB port), the same while it
    // restarts and comes back on another node; empty when the host does
    // not tell.
    std::string location;
};

// An open HID interface: one report out, one report in.
class HidDevice
{
public:
    virtual ~HidDevice() = default;
    // The report lengths, from the device's report descriptor.
    virtual bool GetCaps(HidCaps &caps) = 0;
    // Writes one output report (report ID first); bytes written, or -1.
    virtual int Write(const std::uint8_t *data, std::size_t length) = 0;
    // Reads one input report (report ID first) within timeoutMs; bytes read,
    // 0 when the time ran out, -1 on an error.
    virtual int Read(std::uint8_t *data, std::size_t length, int timeoutMs) = 0;
    // The error of the last failed call, for the trace.
    virtual int LastError() const = 0;
};

// The host's HID stack, reduced to what the link needs. One implementation
// per platform; the rest of the program sees only this interface.
class HidBackend
{
public:
    virtual ~HidBackend() = default;
    // Lists the HID interfaces present; false when the host cannot tell.
    virtual bool Enumerate(std::vector<HidDeviceInfo> &devices) = 0;
    // Opens an interface for reading and writing; null on failure.
    virtual std::unique_ptr<HidDevice> Open(const std::string &path) = 0;

    // The backend of the platform the program was built for.
    static std::unique_ptr<HidBackend> CreatePlatformBackend();
};

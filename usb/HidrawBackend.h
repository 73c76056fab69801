#pragma once

#include "usb/HidBackend.h"

// Linux: hidapi's hidraw backend for enumeration and report I/O, the
// report descriptor from sysfs through libudev.
class HidrawBackend : public HidBackend
{
public:
    HidrawBackend();
    ~HidrawBackend() override;

    bool Enumerate(std::vector<HidDeviceInfo> &devices) override;
    std::unique_ptr<HidDevice> Open(const std::string &path) override;
};

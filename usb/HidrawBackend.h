#pragma once

#include "usb/HidBackend.h"

// Linux: the HID interfaces and their report descriptors from sysfs, report
// I/O through hidapi's hidraw backend.
class HidrawBackend : public HidBackend
{
public:
    HidrawBackend();
    ~HidrawBackend() override;

    bool Enumerate(std::vector<HidDeviceInfo> &devices) override;
    std::unique_ptr<HidDevice> Open(const std::string &path) override;
};

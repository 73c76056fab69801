#pragma once

#include <QString>

// One arrival or removal of a device, as the host reports it.
struct DeviceChange
{
    enum class Kind { Arrival, Removal };

    Kind kind = Kind::Arrival;
    // True when the event is about a HID interface (a node the link could open).
    bool isHidInterface = false;
    // The node of that interface, as the enumeration names it.
    QString path;
    // Vendor and product of the device; 0 when the host no longer knows them
    // (a removal).
    int vendorId = 0;
    int productId = 0;
    // Where the device is plugged in (HidDeviceInfo::location) for an
    // arrival; empty when the host does not tell.
    QString location;
};

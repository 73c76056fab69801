#pragma once

#include "usb/DeviceChange.h"

#include <QObject>
#include <memory>

// Delivers device arrivals and removals on the thread that created it.
class DeviceMonitor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~DeviceMonitor() override = default;

    // Starts listening; false when the host offers no notifications.
    virtual bool Start() = 0;

    // The monitor of the platform the program was built for.
    static std::unique_ptr<DeviceMonitor> CreatePlatformMonitor(QObject *parent = nullptr);

Q_SIGNALS:
    void DeviceChanged(const DeviceChange &change);
};

#pragma once

#include "usb/DeviceMonitor.h"

class QSocketNotifier;
struct udev;
struct udev_monitor;

// Linux: hidraw uevents from a libudev monitor, read on the event loop.
class UdevDeviceMonitor : public DeviceMonitor
{
    Q_OBJECT
public:
    explicit UdevDeviceMonitor(QObject *parent = nullptr);
    ~UdevDeviceMonitor() override;

    bool Start() override;

private:
    void OnReadable();

    udev *m_udev = nullptr;
    udev_monitor *m_monitor = nullptr;
    QSocketNotifier *m_notifier = nullptr;
};

#include "usb/UdevDeviceMonitor.h"

#include <QSocketNotifier>
#include <cstdio>
#include <cstring>
#include <optional>
#include <libudev.h>

std::unique_ptr<DeviceMonitor> DeviceMonitor::CreatePlatformMonitor(QObject *parent)
{
    return std::make_unique<UdevDeviceMonitor>(parent);
}

UdevDeviceMonitor::UdevDeviceMonitor(QObject *parent) : DeviceMonitor(parent) {}

UdevDeviceMonitor::~UdevDeviceMonitor()
{
    delete m_notifier;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

bool UdevDeviceMonitor::Start()
{
    if (m_notifier)
        return true;
    m_udev = udev_new();
    if (!m_udev)
        return false;
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor)
        return false;
    // Only hidraw nodes: the link opens nothing else, and a monitor that
    // matches fewer events cannot fall behind.
    if (udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(m_monitor) < 0) {
        udev_monitor_unref(m_monitor);
        m_monitor = nullptr;
        return false;
    }
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, &UdevDeviceMonitor::OnReadable);
    return true;
}

void UdevDeviceMonitor::OnReadable()
{
    // One event at a time, each handed out before the next is read: a
    // handler may run a modal loop in which this is called again, and the
    // events it reads there must come after this one and before any that
    // this call has not read yet. Whatever this call left unread is then
    // gone from the socket already, or still first in it.
    while (udev_device *device = udev_monitor_receive_device(m_monitor)) {
        const char *action = udev_device_get_action(device);
        const char *node = udev_device_get_devnode(device);
        std::optional<DeviceChange> change;
        if (action && node && (!std::strcmp(action, "add") || !std::strcmp(action, "remove"))) {
            change.emplace();
            change->kind = !std::strcmp(action, "add") ? DeviceChange::Kind::Arrival : DeviceChange::Kind::Removal;
            change->isHidInterface = true;
            change->path = QString::fromLocal8Bit(node);
            if (udev_device *hid = udev_device_get_parent_with_subsystem_devtype(device, "hid", nullptr)) {
                unsigned bus = 0, vendor = 0, product = 0;
                const char *id = udev_device_get_property_value(hid, "HID_ID");
                if (id && std::sscanf(id, "%x:%x:%x", &bus, &vendor, &product) == 3) {
                    change->vendorId = static_cast<int>(vendor);
                    change->productId = static_cast<int>(product);
                }
                if (const char *phys = udev_device_get_property_value(hid, "HID_PHYS"))
                    change->location = QString::fromLocal8Bit(phys);
            }
        }
        udev_device_unref(device);
        if (change)
            Q_EMIT DeviceChanged(*change);
    }
}

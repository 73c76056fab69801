#include "usb/HidrawBackend.h"

#include "usb/ReportDescriptor.h"

#include <cerrno>
#include <cstdio>
#include <hidapi/hidapi.h>
#include <libudev.h>
#include <mutex>

namespace {

class HidrawDevice : public HidDevice
{
public:
    HidrawDevice(hid_device *handle, std::string path) : m_handle(handle), m_path(std::move(path)) {}
    ~HidrawDevice() override { hid_close(m_handle); }

    bool GetCaps(HidCaps &caps) override
    {
        std::vector<std::uint8_t> descriptor;
        if (!ReadDescriptor(descriptor))
            return false;
        return ReportDescriptor::Parse(descriptor.data(), descriptor.size(), caps);
    }

    int Write(const std::uint8_t *data, std::size_t length) override
    {
        errno = 0;
        int n = hid_write(m_handle, data, length);
        m_lastError = n < 0 ? errno : 0;
        return n;
    }

    int Read(std::uint8_t *data, std::size_t length, int timeoutMs) override
    {
        errno = 0;
        int n = hid_read_timeout(m_handle, data, length, timeoutMs);
        m_lastError = n < 0 ? errno : 0;
        return n;
    }

    int LastError() const override { return m_lastError; }

private:
    // The descriptor of the hid device above the hidraw node, from sysfs.
    bool ReadDescriptor(std::vector<std::uint8_t> &out) const
    {
        const auto slash = m_path.rfind('/');
        const std::string sysname = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
        udev *context = udev_new();
        if (!context)
            return false;
        bool ok = false;
        if (udev_device *node = udev_device_new_from_subsystem_sysname(context, "hidraw", sysname.c_str())) {
            if (udev_device *hid = udev_device_get_parent_with_subsystem_devtype(node, "hid", nullptr)) {
                const std::string file = std::string(udev_device_get_syspath(hid)) + "/report_descriptor";
                if (std::FILE *f = std::fopen(file.c_str(), "rb")) {
                    std::uint8_t buffer[4096];
                    const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
                    out.assign(buffer, buffer + n);
                    ok = n > 0 && !std::ferror(f);
                    std::fclose(f);
                }
            }
            udev_device_unref(node);
        }
        udev_unref(context);
        return ok;
    }

    hid_device *m_handle;
    std::string m_path;
    int m_lastError = 0;
};

} // namespace

std::unique_ptr<HidBackend> HidBackend::CreatePlatformBackend()
{
    return std::make_unique<HidrawBackend>();
}

HidrawBackend::HidrawBackend()
{
    static std::once_flag once;
    std::call_once(once, [] { hid_init(); });
}

HidrawBackend::~HidrawBackend() = default;

namespace {

// The port the hid device above a hidraw node sits on (its HID_PHYS), or "".
std::string HidLocation(udev *context, const std::string &path)
{
    if (!context)
        return {};
    const auto slash = path.rfind('/');
    const std::string sysname = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string location;
    if (udev_device *node = udev_device_new_from_subsystem_sysname(context, "hidraw", sysname.c_str())) {
        if (udev_device *hid = udev_device_get_parent_with_subsystem_devtype(node, "hid", nullptr)) {
            if (const char *phys = udev_device_get_property_value(hid, "HID_PHYS"))
                location = phys;
        }
        udev_device_unref(node);
    }
    return location;
}

} // namespace

bool HidrawBackend::Enumerate(std::vector<HidDeviceInfo> &devices)
{
    devices.clear();
    udev *context = udev_new();
    hid_device_info *list = hid_enumerate(0, 0);
    for (hid_device_info *info = list; info; info = info->next) {
        const std::string path = info->path ? info->path : "";
        devices.push_back({path, info->vendor_id, info->product_id, HidLocation(context, path)});
    }
    hid_free_enumeration(list);
    if (context)
        udev_unref(context);
    // hidapi cannot tell an empty list from a failed one; an empty list is
    // simply "no device".
    return true;
}

std::unique_ptr<HidDevice> HidrawBackend::Open(const std::string &path)
{
    hid_device *handle = hid_open_path(path.c_str());
    if (!handle)
        return nullptr;
    return std::make_unique<HidrawDevice>(handle, path);
}

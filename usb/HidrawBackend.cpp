#include "usb/HidrawBackend.h"

#include "usb/ReportDescriptor.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <libudev.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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
        if (n < 0 && errno == EAGAIN) {
            // The node is non-blocking (see Open): nothing moved this time.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            n = 0;
        }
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

namespace {

// Makes every descriptor this process has open for reading and writing on
// the node at PATH non-blocking (hidapi opens it blocking and hands out no
// descriptor). hidapi's timed read polls, then reads: with a blocking
// descriptor, a report that poll saw and that is gone by the read (a device
// that gives all its openers one stream, as an emulated one does) would
// hold the read, and the exchange, for good. Non-blocking, that read comes
// back empty at once, and no read outlasts its time-out.
void MakeNonBlocking(const std::string &path)
{
    struct stat node = {};
    if (::stat(path.c_str(), &node) != 0 || !S_ISCHR(node.st_mode))
        return;
    DIR *descriptors = ::opendir("/proc/self/fd");
    if (!descriptors)
        return;
    const int own = ::dirfd(descriptors);
    while (const dirent *entry = ::readdir(descriptors)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end || fd == own)
            continue;
        struct stat open = {};
        if (::fstat(int(fd), &open) != 0 || !S_ISCHR(open.st_mode) || open.st_rdev != node.st_rdev)
            continue;
        const int flags = ::fcntl(int(fd), F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR && !(flags & O_NONBLOCK))
            ::fcntl(int(fd), F_SETFL, flags | O_NONBLOCK);
    }
    ::closedir(descriptors);
}

} // namespace

std::unique_ptr<HidDevice> HidrawBackend::Open(const std::string &path)
{
    hid_device *handle = hid_open_path(path.c_str());
    if (!handle)
        return nullptr;
    MakeNonBlocking(path);
    return std::make_unique<HidrawDevice>(handle, path);
}

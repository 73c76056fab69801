#include "usb/HidrawBackend.h"

#include "usb/ReportDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Every hidraw node has an entry here; its "device" is the hid device above
// it, whose uevent names the bus, vendor and product (HID_ID) and the port
// (HID_PHYS), and which holds the report descriptor.
constexpr char kHidrawClass[] = "/sys/class/hidraw/";

// The node's name (hidrawN) of a path /dev/hidrawN.
std::string NodeName(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Up to MAX bytes of a sysfs file; false when it cannot be read.
bool ReadSysfs(const std::string &file, std::string &out, std::size_t max = 4096)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    out.resize(max);
    std::size_t got = 0;
    ssize_t n = 0;
    while (got < max && (n = ::read(fd, out.data() + got, max - got)) > 0)
        got += static_cast<std::size_t>(n);
    ::close(fd);
    out.resize(got);
    return n >= 0;
}

// The value of KEY in a uevent file's "KEY=value" lines, or "".
std::string UeventValue(const std::string &uevent, const std::string &key)
{
    std::size_t at = 0;
    while (at < uevent.size()) {
        const std::size_t end = std::min(uevent.find('\n', at), uevent.size());
        if (uevent.compare(at, key.size(), key) == 0 && at + key.size() < end && uevent[at + key.size()] == '=')
            return uevent.substr(at + key.size() + 1, end - at - key.size() - 1);
        at = end + 1;
    }
    return {};
}

class HidrawDevice : public HidDevice
{
public:
    HidrawDevice(hid_device *handle, std::string path) : m_handle(handle), m_path(std::move(path)) {}
    ~HidrawDevice() override { hid_close(m_handle); }

    bool GetCaps(HidCaps &caps) override
    {
        // The descriptor of the hid device above the node, from sysfs.
        std::string descriptor;
        if (!ReadSysfs(kHidrawClass + NodeName(m_path) + "/device/report_descriptor", descriptor) ||
            descriptor.empty())
            return false;
        return ReportDescriptor::Parse(reinterpret_cast<const std::uint8_t *>(descriptor.data()), descriptor.size(),
                                       caps);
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

bool HidrawBackend::Enumerate(std::vector<HidDeviceInfo> &devices)
{
    // Straight from sysfs: one file a node. hidapi's own enumeration reads
    // some twenty files a node (the USB device's strings among them, which
    // the link does not use) and grows with every HID device on the
    // machine, once for each headset a command reads.
    devices.clear();
    struct Found
    {
        std::string syspath; // where the node sits among the devices: the order
        HidDeviceInfo info;
    };
    std::vector<Found> found;
    DIR *dir = ::opendir(kHidrawClass);
    if (!dir)
        return true; // no hidraw node at all: no device
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        const std::string entryPath = kHidrawClass + name;
        std::string uevent;
        unsigned bus = 0, vendor = 0, product = 0;
        if (!ReadSysfs(entryPath + "/device/uevent", uevent) ||
            std::sscanf(UeventValue(uevent, "HID_ID").c_str(), "%x:%x:%x", &bus, &vendor, &product) != 3)
            continue; // gone meanwhile, or not a hid device as the kernel describes one
        char link[1024];
        const ssize_t n = ::readlink(entryPath.c_str(), link, sizeof link);
        found.push_back({n > 0 ? std::string(link, static_cast<std::size_t>(n)) : entryPath,
                         {"/dev/" + name, static_cast<std::uint16_t>(vendor), static_cast<std::uint16_t>(product),
                          UeventValue(uevent, "HID_PHYS")}});
    }
    ::closedir(dir);
    // In the order of the devices' places in sysfs, as udev lists them: the
    // same order from one enumeration to the next.
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.syspath < b.syspath; });
    for (Found &f : found)
        devices.push_back(std::move(f.info));
    // An empty list is simply "no device".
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

#include "sim/Testbed.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <glib-unix.h>
#include <glib.h>
#include <ftw.h>
#include <glob.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <umockdev.h>
#include <unistd.h>

namespace {

// Vendor page 0xFF00, usage 1; report IDs 1 and 2, each 63 bytes in and out.
const std::vector<std::uint8_t> kHeadsetDescriptor = {
    0x06, 0x00, 0xFF, // Usage Page (Vendor 0xFF00)
    0x09, 0x01,       // Usage (1)
    0xA1, 0x01,       // Collection (Application)
    0x15, 0x00,       //   Logical Minimum (0)
    0x26, 0xFF, 0x00, //   Logical Maximum (255)
    0x75, 0x08,       //   Report Size (8)
    0x95, 0x3F,       //   Report Count (63)
    0x85, 0x01,       //   Report ID (1)
    0x09, 0x01,       //   Usage (1)
    0x81, 0x02,       //   Input (Data,Var,Abs)
    0x09, 0x01,       //   Usage (1)
    0x91, 0x02,       //   Output (Data,Var,Abs)
    0x85, 0x02,       //   Report ID (2)
    0x09, 0x02,       //   Usage (2)
    0x81, 0x02,       //   Input (Data,Var,Abs)
    0x09, 0x02,       //   Usage (2)
    0x91, 0x02,       //   Output (Data,Var,Abs)
    0xC0,             // End Collection
};

// A receiver's vendor interface: report ID 0x10, 6 bytes in and out.
const std::vector<std::uint8_t> kOtherDescriptor = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x10, 0x75, 0x08, 0x95, 0x06, 0x15,
    0x00, 0x26, 0xFF, 0x00, 0x09, 0x01, 0x81, 0x00, 0x09, 0x01, 0x91, 0x00, 0xC0,
};

// How long a client may leave its uevent monitor full before we send anyway.
constexpr int kListenerPatienceMs = 10000;

constexpr char kClientDevice[] = "qz7-device";
constexpr char kClientGeneration[] = "qz7-generation";

void CompleteString(UMockdevIoctlClient *client, UMockdevIoctlData *arg, std::size_t size, const std::string &text)
{
    GError *error = nullptr;
    UMockdevIoctlData *p = umockdev_ioctl_data_resolve(arg, 0, size, &error);
    if (!p) {
        g_clear_error(&error);
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    const std::size_t n = std::min(text.size() + 1, size);
    std::memcpy(p->data, text.c_str(), n);
    umockdev_ioctl_client_complete(client, static_cast<glong>(n), 0);
    umockdev_ioctl_data_unref(p);
}

} // namespace

Testbed::Testbed(const std::vector<HidrawDevice::Identity> &headsets, HidrawDevice::Identity other)
    : m_other(std::move(other))
{
    for (const HidrawDevice::Identity &id : headsets)
        m_headsets.push_back(std::make_unique<Node>(id));
}

Testbed::~Testbed()
{
    Shutdown();
}

HidrawDevice::Identity Testbed::HeadsetIdentity(const std::string &serial, int index, const std::string &pci,
                                                unsigned bus)
{
    // Port B-2 is the other device's; the hub in B-10 is device 011, the
    // next in B-11 device 020, and so on, each followed by its headsets.
    const bool behindHub = index >= 8;
    const unsigned hub = behindHub ? static_cast<unsigned>(index - 8) / 8 : 0;
    const unsigned port = index == 0 ? 1 : behindHub ? static_cast<unsigned>(index - 8) % 8 + 1 : static_cast<unsigned>(index) + 2;
    const unsigned sequence = index == 0 ? 1 : static_cast<unsigned>(index) + 2; // HID device numbers, the other's is 2
    const unsigned devnum = behindHub ? 11 + 9 * hub + port : port + 1;
    char hidName[32], devnumText[8];
    std::snprintf(hidName, sizeof hidName, "0003:03EB:2402.%04X", sequence);
    std::snprintf(devnumText, sizeof devnumText, "%03u", devnum);
    const std::string root = std::to_string(bus) + "-";
    const std::string hubPort = root + std::to_string(10 + hub);
    const std::string busPort = behindHub ? hubPort + "." + std::to_string(port) : root + std::to_string(port);
    HidrawDevice::Identity id;
    id.vendor = 0x03EB;
    id.product = 0x2402;
    id.manufacturer = "Talvo";
    id.productName = "QZ7 Headset";
    id.serial = serial;
    id.pci = pci;
    id.bus = bus;
    id.usbPath = "/devices/pci0000:00/" + pci + "/usb" + std::to_string(bus) + "/" + (behindHub ? hubPort + "/" : "") +
                 busPort;
    id.hidName = hidName;
    id.busPort = busPort;
    id.devnum = devnumText;
    id.reportDescriptor = kHeadsetDescriptor;
    return id;
}

HidrawDevice::Identity Testbed::OtherIdentity(const std::string &pci, unsigned bus)
{
    HidrawDevice::Identity id;
    id.vendor = 0x046D;
    id.product = 0xC52B;
    id.manufacturer = "Logitech";
    id.productName = "USB Receiver";
    id.serial = "";
    id.pci = pci;
    id.bus = bus;
    id.busPort = std::to_string(bus) + "-2";
    id.usbPath = "/devices/pci0000:00/" + pci + "/usb" + std::to_string(bus) + "/" + id.busPort;
    id.hidName = "0003:046D:C52B.0002";
    id.devnum = "003";
    id.reportDescriptor = kOtherDescriptor;
    return id;
}

bool Testbed::Start(std::string *error)
{
    m_testbed = umockdev_testbed_new(); // sets $UMOCKDEV_DIR for us and our children
    // Only meaningful once the testbed exists: the answer is cached.
    if (!umockdev_in_mock_environment()) {
        *error = "not running under libumockdev-preload: no uevents would be sent";
        return false;
    }
    char *root = umockdev_testbed_get_root_dir(m_testbed);
    char *sys = umockdev_testbed_get_sys_dir(m_testbed);
    m_root = root;
    m_sys = sys;
    g_free(root);
    g_free(sys);

    m_handler = umockdev_ioctl_base_new();
    g_signal_connect(m_handler, "client-connected",
                     G_CALLBACK(+[](UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer self) {
                         static_cast<Testbed *>(self)->ClientConnected(client);
                     }),
                     this);
    g_signal_connect(m_handler, "handle-ioctl",
                     G_CALLBACK(+[](UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer self) -> gboolean {
                         return static_cast<Testbed *>(self)->HandleIoctl(client);
                     }),
                     this);

    // Replace umockdev's fallback: descriptors of /dev nodes without a socket
    // of their own forward only ioctl() to "_default", never read()/write().
    const std::string socketPath = m_root + "/ioctl/_default";
    ::unlink(socketPath.c_str());
    GError *gerror = nullptr;
    if (!umockdev_testbed_attach_ioctl(m_testbed, "_default", m_handler, &gerror)) {
        *error = std::string("attach_ioctl: ") + (gerror ? gerror->message : "failed");
        g_clear_error(&gerror);
        return false;
    }
    // attach_ioctl reports success even when the socket could not be bound.
    if (::access(socketPath.c_str(), F_OK) != 0) {
        *error = "the ioctl socket " + socketPath + " was not created";
        return false;
    }
    return true;
}

void Testbed::GiveToSeat(long uid)
{
    // Every folder and file of the testbed, as `chmod -R a+rwX` would:
    // another user's program makes its uevent socket in the root, connects
    // to the ioctl sockets and reads the device tree.
    static const auto openUp = +[](const char *path, const struct stat *st, int kind, struct FTW *) {
        if (kind != FTW_SL)
            ::chmod(path, (st->st_mode & 07777) | (S_ISDIR(st->st_mode) ? 0777 : 0666));
        return 0;
    };
    if (uid >= 0)
        ::nftw(m_root.c_str(), openUp, 16, FTW_PHYS);
    std::lock_guard<std::mutex> lock(m_lock);
    m_seatUser = uid;
    for (auto &node : m_headsets)
        node->device.GiveTo(uid >= 0 ? uid_t(uid) : 0);
}

bool Testbed::IsPlugged(Device device) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return At(device).device.Open();
}

unsigned Testbed::Minor(Device device) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return At(device).device.Minor();
}

void Testbed::SetHeadsetSerial(Device headset, const std::string &serial)
{
    std::string usbPath, hidPath;
    bool plugged;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        Node &node = At(headset);
        node.device.SetSerial(serial);
        plugged = node.device.Open();
        usbPath = node.device.Id().usbPath;
        hidPath = node.device.HidPath();
    }
    if (plugged && m_testbed) {
        umockdev_testbed_set_attribute(m_testbed, ("/sys" + usbPath).c_str(), "serial", serial.c_str());
        umockdev_testbed_set_property(m_testbed, ("/sys" + hidPath).c_str(), "HID_UNIQ", serial.c_str());
    }
}

// umockdev's uevent sender gives up (and aborts this process) when a
// client's monitor socket is full. Wait, within reason, until every
// listener has room for one more event.
void Testbed::WaitForListeners()
{
    glob_t found{};
    if (::glob((m_root + "/event[0-9]*").c_str(), GLOB_NOSORT, nullptr, &found) != 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kListenerPatienceMs);
    for (std::size_t i = 0; i < found.gl_pathc; ++i) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, found.gl_pathv[i], sizeof address.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            // A connected datagram socket polls writable only while the
            // peer's receive queue has room.
            pollfd p{fd, POLLOUT, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const int r = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
            if (r == 0 && !m_warnedListeners) {
                m_warnedListeners = true;
                std::fprintf(stderr, "qz7-sim: a uevent listener has not read its events for %d ms\n",
                             kListenerPatienceMs);
            }
        }
        ::close(fd);
    }
    ::globfree(&found);
}

bool Testbed::Plug(Device device, unsigned minor, std::string *error)
{
    Node &node = At(device);
    std::vector<std::string> records;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (node.device.Open()) {
            *error = "already plugged";
            return false;
        }
        // The node and its handler exist before the "add" uevents: a client
        // that opens on "add" must find them.
        if (!node.device.OpenNode(m_root, minor, error))
            return false;
        if (m_seatUser >= 0)
            node.device.GiveTo(uid_t(m_seatUser));
        records = node.device.Records();
    }
    // The headsets are served by the "_default" socket: their reads and
    // writes then go straight to the PTY. Any other device gets a socket for
    // its node, so that its ioctls can be told apart (the price: its reads
    // and writes are forwarded too).
    const std::string devNode = "/dev/hidraw" + std::to_string(minor);
    if (device == kOther && !m_attached.count(devNode)) {
        GError *gerror = nullptr;
        if (!umockdev_testbed_attach_ioctl(m_testbed, devNode.c_str(), m_handler, &gerror)) {
            *error = std::string("attach_ioctl: ") + (gerror ? gerror->message : "failed");
            g_clear_error(&gerror);
            std::lock_guard<std::mutex> lock(m_lock);
            node.device.CloseNode(m_root);
            return false;
        }
        m_attached.insert(devNode);
    }
    if (device == kOther) {
        node.watch = g_unix_fd_add(
            node.device.Master(), G_IO_IN,
            +[](gint, GIOCondition, gpointer self) -> gboolean {
                static_cast<Testbed *>(self)->DropOtherOutput();
                return G_SOURCE_CONTINUE;
            },
            this);
    } else {
        node.pump = std::make_unique<ReportPump>(
            node.device.Master(), node.timing,
            [this, device](const std::uint8_t *report, std::size_t size) {
                return m_onReport ? m_onReport(device, report, size) : ReportPump::Answer();
            },
            [this] {
                if (m_onEffect)
                    m_onEffect();
            });
        if (!node.pump->Running()) {
            *error = "the headset's thread could not start";
            node.pump.reset();
            std::lock_guard<std::mutex> lock(m_lock);
            node.device.CloseNode(m_root);
            return false;
        }
    }

    for (const std::string &record : records) {
        WaitForListeners();
        GError *gerror = nullptr;
        if (!umockdev_testbed_add_from_string(m_testbed, record.c_str(), &gerror)) {
            *error = std::string("add_from_string: ") + (gerror ? gerror->message : "failed");
            g_clear_error(&gerror);
            return false;
        }
    }
    return true;
}

void Testbed::Unplug(Device device)
{
    Node &node = At(device);
    std::vector<std::string> paths;
    std::string devNode;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!node.device.Open())
            return;
        paths = node.device.SysPaths();
        devNode = node.device.DevNode();
    }
    // Hidden from enumeration first; the "remove" uevents go out while the
    // sysfs directories still exist (the sender reads them).
    ::unlink((m_sys + "/class/hidraw/" + devNode.substr(5)).c_str());
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        WaitForListeners();
        umockdev_testbed_uevent(m_testbed, ("/sys" + *it).c_str(), "remove");
    }

    if (node.watch) {
        g_source_remove(node.watch);
        node.watch = 0;
    }
    node.pump.reset(); // before its master is closed
    {
        std::lock_guard<std::mutex> lock(m_lock);
        node.device.CloseNode(m_root);
        ++node.generation;
    }
    // Deepest first: removing a parent does not remove its children's
    // /sys/class and /sys/bus links, and stale links break a later add.
    for (auto it = paths.rbegin(); it != paths.rend(); ++it)
        umockdev_testbed_remove_device(m_testbed, ("/sys" + *it).c_str());
}

void Testbed::Shutdown()
{
    std::vector<Node *> nodes = {&m_other};
    for (int i = 0; i < HeadsetCount(); ++i)
        nodes.push_back(&At(i));
    for (Node *node : nodes) {
        if (node->watch) {
            g_source_remove(node->watch);
            node->watch = 0;
        }
        node->pump.reset();
        std::lock_guard<std::mutex> lock(m_lock);
        node->device.CloseNode(m_root);
        ++node->generation;
    }
    if (m_testbed && m_handler) {
        umockdev_testbed_detach_ioctl(m_testbed, "_default", nullptr);
        for (const std::string &devNode : m_attached)
            umockdev_testbed_detach_ioctl(m_testbed, devNode.c_str(), nullptr);
        m_attached.clear();
    }
    if (m_handler) {
        g_object_unref(m_handler);
        m_handler = nullptr;
    }
    if (m_testbed) {
        g_object_unref(m_testbed); // removes the testbed directory
        m_testbed = nullptr;
    }
}

std::vector<int> Testbed::TakeEffects(Device headset)
{
    Node &node = At(headset);
    return node.pump ? node.pump->TakeEffects() : std::vector<int>();
}

void Testbed::SetTiming(Device headset, ReportPump::Timing timing)
{
    Node &node = At(headset);
    node.timing = timing;
    if (node.pump)
        node.pump->SetTiming(timing);
}

// The other device's output reports go nowhere.
void Testbed::DropOtherOutput()
{
    std::uint8_t buffer[4096];
    const ssize_t n = ::read(m_other.device.Master(), buffer, sizeof buffer);
    (void)n;
}

void Testbed::ClientConnected(UMockdevIoctlClient *client)
{
    // Clients of the "_default" socket do not say which node they opened;
    // only the headsets are served there. They keep the generation of every
    // headset plugged at that moment: the node opened is one of those.
    const char *devnode = umockdev_ioctl_client_get_devnode(client);
    const bool byDefault = !devnode || std::strcmp(devnode, "_default") == 0;
    std::lock_guard<std::mutex> lock(m_lock);
    if (byDefault) {
        auto *generations = new std::vector<unsigned>;
        for (const auto &node : m_headsets)
            generations->push_back(node->device.Open() ? node->generation : 0);
        g_object_set_data(G_OBJECT(client), kClientDevice, GINT_TO_POINTER(1));
        g_object_set_data_full(G_OBJECT(client), kClientGeneration, generations,
                               +[](gpointer data) { delete static_cast<std::vector<unsigned> *>(data); });
        return;
    }
    // A node with a socket of its own: the other device's, or a headset's
    // that took a number the other device had before.
    if (m_other.device.Open() && m_other.device.DevNode() == devnode) {
        g_object_set_data(G_OBJECT(client), kClientDevice, GINT_TO_POINTER(2));
        g_object_set_data_full(G_OBJECT(client), kClientGeneration, new std::vector<unsigned>{m_other.generation},
                               +[](gpointer data) { delete static_cast<std::vector<unsigned> *>(data); });
        return;
    }
    for (std::size_t i = 0; i < m_headsets.size(); ++i) {
        const Node &node = *m_headsets[i];
        if (node.device.Open() && node.device.DevNode() == devnode) {
            auto *generations = new std::vector<unsigned>(m_headsets.size(), 0);
            (*generations)[i] = node.generation;
            g_object_set_data(G_OBJECT(client), kClientDevice, GINT_TO_POINTER(1));
            g_object_set_data_full(G_OBJECT(client), kClientGeneration, generations,
                                   +[](gpointer data) { delete static_cast<std::vector<unsigned> *>(data); });
            return;
        }
    }
}

// Runs on umockdev's worker thread.
bool Testbed::HandleIoctl(UMockdevIoctlClient *client)
{
    const gulong request = umockdev_ioctl_client_get_request(client);
    if (_IOC_TYPE(request) != 'H')
        return false; // umockdev answers ENOTTY

    const int which = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(client), kClientDevice));
    const auto *generations =
        static_cast<const std::vector<unsigned> *>(g_object_get_data(G_OBJECT(client), kClientGeneration));
    if (which == 0 || !generations) {
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
        return true;
    }

    HidrawDevice::Identity id;
    std::string name, phys;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A node that went away since it was opened answers no more.
        const Node *node = nullptr;
        if (which == 2) {
            if (m_other.device.Open() && m_other.generation == generations->at(0))
                node = &m_other;
        } else {
            for (std::size_t i = 0; i < generations->size() && i < m_headsets.size() && !node; ++i) {
                const Node &candidate = *m_headsets[i];
                if ((*generations)[i] != 0 && candidate.device.Open() && candidate.generation == (*generations)[i])
                    node = &candidate;
            }
        }
        if (!node) {
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            return true;
        }
        id = node->device.Id();
        name = node->device.HidDisplayName();
        phys = node->device.HidPhys();
    }

    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    const std::size_t size = _IOC_SIZE(request);
    GError *error = nullptr;
    UMockdevIoctlData *p = nullptr;

    switch (_IOC_NR(request)) {
    case _IOC_NR(HIDIOCGRDESCSIZE):
        if (!(p = umockdev_ioctl_data_resolve(arg, 0, sizeof(int), &error)))
            break;
        *reinterpret_cast<int *>(p->data) = static_cast<int>(id.reportDescriptor.size());
        umockdev_ioctl_client_complete(client, 0, 0);
        umockdev_ioctl_data_unref(p);
        return true;
    case _IOC_NR(HIDIOCGRDESC): {
        if (!(p = umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_report_descriptor), &error)))
            break;
        auto *rd = reinterpret_cast<hidraw_report_descriptor *>(p->data);
        if (rd->size > HID_MAX_DESCRIPTOR_SIZE) {
            umockdev_ioctl_client_complete(client, -1, EINVAL);
        } else {
            std::memcpy(rd->value, id.reportDescriptor.data(), std::min<std::size_t>(rd->size, id.reportDescriptor.size()));
            umockdev_ioctl_client_complete(client, 0, 0);
        }
        umockdev_ioctl_data_unref(p);
        return true;
    }
    case _IOC_NR(HIDIOCGRAWINFO): {
        if (!(p = umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_devinfo), &error)))
            break;
        auto *info = reinterpret_cast<hidraw_devinfo *>(p->data);
        info->bustype = BUS_USB;
        info->vendor = static_cast<__s16>(id.vendor);
        info->product = static_cast<__s16>(id.product);
        umockdev_ioctl_client_complete(client, 0, 0);
        umockdev_ioctl_data_unref(p);
        return true;
    }
    case 0x04: // HIDIOCGRAWNAME(len)
        CompleteString(client, arg, size, name);
        return true;
    case 0x05: // HIDIOCGRAWPHYS(len)
        CompleteString(client, arg, size, phys);
        return true;
    case 0x08: // HIDIOCGRAWUNIQ(len)
        CompleteString(client, arg, size, id.serial);
        return true;
    case 0x06: // HIDIOCSFEATURE(len)
    case 0x07: // HIDIOCGFEATURE(len)
        // No feature reports: the device stalls the control transfer.
        umockdev_ioctl_client_complete(client, -1, EPIPE);
        return true;
    default:
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
        return true;
    }
    g_clear_error(&error);
    umockdev_ioctl_client_complete(client, -1, EFAULT);
    return true;
}

#pragma once

#include "sim/HidrawDevice.h"
#include "sim/ReportPump.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

// The umockdev testbed with one or more headsets and a second, unrelated HID
// device, each plugged and unplugged on demand with the uevents a kernel
// would send.
//
// Data path: one ioctl handler replaces umockdev's "_default" socket, so the
// preload forwards only ioctl() of the headsets' nodes to us (answered from
// their identity, on umockdev's worker thread) while a client's read() and
// write() go straight to each headset's PTY. "_default" does not tell which
// node a client opened; the headsets differ only in texts hidapi reads from
// sysfs, so such a client is answered as the headset it may have opened (the
// first of those plugged when it connected that is still there). The other
// device's node gets a socket of its own, as its answers differ. Each plugged
// headset's PTY master is served by a ReportPump of its own (a thread) that
// hands the report handler each output report and writes its answer back at
// the headset's timing; the other device's output is read and dropped on the
// main loop.
//
// Must run under libumockdev-preload: otherwise no uevents are sent.
class Testbed
{
public:
    // A headset by its index (0 for the first), or kOther.
    using Device = int;
    static constexpr Device kOther = -1;
    // Runs on the headset's pump thread; see ReportPump.
    using ReportHandler = std::function<ReportPump::Answer(Device headset, const std::uint8_t *report, std::size_t size)>;

    Testbed(const std::vector<HidrawDevice::Identity> &headsets, HidrawDevice::Identity other);
    ~Testbed();
    Testbed(const Testbed &) = delete;
    Testbed &operator=(const Testbed &) = delete;

    // Creates the testbed (sets $UMOCKDEV_DIR in this process's environment)
    // and attaches the ioctl handler.
    bool Start(std::string *error);
    const std::string &RootDir() const { return m_root; }

    // Adds the device's sysfs tree as /dev/hidrawMINOR ("add" uevents, parents
    // first); returns after the uevents went out.
    bool Plug(Device device, unsigned minor, std::string *error);
    // "remove" uevents (hidraw first) while sysfs still exists, then the node
    // is closed and the tree removed.
    void Unplug(Device device);
    bool IsPlugged(Device device) const;
    unsigned Minor(Device device) const;

    int HeadsetCount() const { return static_cast<int>(m_headsets.size()); }
    void SetHeadsetSerial(Device headset, const std::string &serial);
    // Both set before Start.
    void SetReportHandler(ReportHandler handler) { m_onReport = std::move(handler); }
    // Runs on a pump thread when one of the headset's answers had an effect.
    void SetEffectNotifier(std::function<void()> notifier) { m_onEffect = std::move(notifier); }
    // The effects of the headset's answers written so far (none while unplugged).
    std::vector<int> TakeEffects(Device headset);
    // The headset's timing, from the next report on; kept across unplugs.
    void SetTiming(Device headset, ReportPump::Timing timing);

    // Closes everything without sending uevents (the client is gone).
    void Shutdown();

    // The headsets' nodes belong to user UID from now on, as the package's
    // udev rule (uaccess) gives them to the user logged in at the seat, and
    // the testbed's folder is opened to every user (a program of UID's must
    // reach the emulated devices). A negative UID leaves the nodes to root.
    // After Start.
    void GiveToSeat(long uid);

    // Headset INDEX on a USB port of its own of the controller at PCI
    // address PCI, which drives bus BUS (see UsbController): on bus 1, the
    // first on port 1-1, the next seven on 1-3 to 1-9 (1-2 is the other
    // device's), headsets 9 to 16 on ports 1 to 8 of a hub in port 1-10
    // (1-10.1 to 1-10.8), and each eight after them behind a hub in the next
    // port (1-11.1 to 1-11.8).
    static HidrawDevice::Identity HeadsetIdentity(const std::string &serial, int index = 0,
                                                  const std::string &pci = "0000:00:14.0", unsigned bus = 1);
    static HidrawDevice::Identity OtherIdentity(const std::string &pci = "0000:00:14.0", unsigned bus = 1);

private:
    struct Node {
        explicit Node(HidrawDevice::Identity id) : device(std::move(id)) {}
        HidrawDevice device;
        unsigned generation = 1; // bumped on every unplug; older descriptors are stale
        unsigned watch = 0;      // the other device: main-loop source reading its PTY master
        std::unique_ptr<ReportPump> pump; // a headset, while plugged
        ReportPump::Timing timing;
    };

    Node &At(Device d) { return d == kOther ? m_other : *m_headsets[static_cast<std::size_t>(d)]; }
    const Node &At(Device d) const { return d == kOther ? m_other : *m_headsets[static_cast<std::size_t>(d)]; }
    void WaitForListeners();
    void DropOtherOutput();

    void ClientConnected(UMockdevIoctlClient *client);
    bool HandleIoctl(UMockdevIoctlClient *client);

    UMockdevTestbed *m_testbed = nullptr;
    UMockdevIoctlBase *m_handler = nullptr;
    std::string m_root;
    std::string m_sys;
    mutable std::mutex m_lock; // node state shared with umockdev's worker thread
    std::vector<std::unique_ptr<Node>> m_headsets;
    Node m_other;
    ReportHandler m_onReport;
    std::function<void()> m_onEffect;
    std::set<std::string> m_attached; // nodes with an ioctl socket of their own
    bool m_warnedListeners = false;
    long m_seatUser = -1;
};

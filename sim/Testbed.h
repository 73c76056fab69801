#pragma once

#include "sim/HidrawDevice.h"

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
// device's node gets a socket of its own, as its answers differ. Output
// reports are cut from each headset's PTY master stream in 64-byte pieces on
// the main loop; a piece left incomplete for a moment (a client that wrote a
// shorter report) is taken as one report, padded with zeros. Input reports
// are written into the master; when it is full they are dropped, as hidraw
// drops them when nobody reads.
//
// Must run under libumockdev-preload: otherwise no uevents are sent.
class Testbed
{
public:
    // A headset by its index (0 for the first), or kOther.
    using Device = int;
    static constexpr Device kOther = -1;
    using ReportHandler = std::function<void(Device headset, const std::uint8_t *report, std::size_t size)>;

    static constexpr std::size_t kReportSize = 64;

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
    void SetReportHandler(ReportHandler handler) { m_onReport = std::move(handler); }
    // Queues one input report (or fewer bytes) for the headset's reader.
    void SendReport(Device headset, const std::vector<std::uint8_t> &report);

    // Closes everything without sending uevents (the client is gone).
    void Shutdown();

    // Headset INDEX on a USB port of its own; the first keeps port 1-1.
    static HidrawDevice::Identity HeadsetIdentity(const std::string &serial, int index = 0);
    static HidrawDevice::Identity OtherIdentity();

private:
    struct Node {
        explicit Node(HidrawDevice::Identity id) : device(std::move(id)) {}
        HidrawDevice device;
        unsigned generation = 1; // bumped on every unplug; older descriptors are stale
        unsigned watch = 0;      // main-loop source reading the PTY master
        std::vector<std::uint8_t> stream; // output bytes not yet cut into reports
        unsigned flushTimer = 0;
    };

    Node &At(Device d) { return d == kOther ? m_other : *m_headsets[static_cast<std::size_t>(d)]; }
    const Node &At(Device d) const { return d == kOther ? m_other : *m_headsets[static_cast<std::size_t>(d)]; }
    void WaitForListeners();
    void ReadMaster(Device device);
    void FlushPartialReport(Device headset);
    void CancelFlush(Device headset);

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
    std::set<std::string> m_attached; // nodes with an ioctl socket of their own
    bool m_warnedListeners = false;
};

#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// One emulated USB HID device as the testbed shows it: its sysfs records
// (USB device, interface, HID device, hidraw node) and, while plugged, the
// raw-mode PTY behind $UMOCKDEV_DIR/dev/hidrawN.
//
// The node is a symlink to the PTY's slave. A client's read() and write()
// go straight to that slave (the preload leaves them alone), so the device
// side reads output reports from the master and writes input reports into
// it. A small helper process holds the slave as its controlling terminal:
// hidapi opens without O_NOCTTY, and a client that is a session leader would
// otherwise take the PTY and be hung up when the device is unplugged.
class HidrawDevice
{
public:
    struct Identity {
        std::uint16_t vendor = 0;
        std::uint16_t product = 0;
        std::string manufacturer;
        std::string productName;
        std::string serial;
        std::string pci;       // the host controller's PCI address, "0000:00:14.0"
        unsigned bus = 1;      // the USB bus it drives
        std::string usbPath;   // sysfs path of the USB device, "/devices/..."
        std::string hidName;   // directory of the HID device, "0003:VVVV:PPPP.NNNN"
        std::string busPort;   // "1-1" (bus-port): names the interface "1-1:1.0"
        std::string devnum;    // USB device number
        std::vector<std::uint8_t> reportDescriptor;
    };

    explicit HidrawDevice(Identity identity);
    ~HidrawDevice();
    HidrawDevice(const HidrawDevice &) = delete;
    HidrawDevice &operator=(const HidrawDevice &) = delete;

    const Identity &Id() const { return m_id; }
    void SetSerial(const std::string &serial) { m_id.serial = serial; }

    // Creates the PTY, the node ROOT/dev/hidrawMINOR and the terminal holder.
    bool OpenNode(const std::string &root, unsigned minor, std::string *error);
    // Closes the PTY (the client's descriptor sees a hang-up) and removes the node.
    void CloseNode(const std::string &root);
    // The open node belongs to user UID from now on (read and written by
    // it alone, as udev's uaccess gives a node to the user at the seat).
    void GiveTo(uid_t uid);

    bool Open() const { return m_master >= 0; }
    int Master() const { return m_master; }
    unsigned Minor() const { return m_minor; }
    std::string DevNode() const { return "/dev/hidraw" + std::to_string(m_minor); }

    // The four sysfs records in umockdev's text format, parents first.
    std::vector<std::string> Records() const;
    // Their sysfs paths, parents first.
    std::vector<std::string> SysPaths() const;
    std::string InterfacePath() const { return m_id.usbPath + "/" + m_id.busPort + ":1.0"; }
    std::string HidPath() const { return InterfacePath() + "/" + m_id.hidName; }
    std::string HidrawPath() const { return HidPath() + "/hidraw/hidraw" + std::to_string(m_minor); }
    std::string HidDisplayName() const { return m_id.manufacturer + " " + m_id.productName; }
    // Where the kernel says the HID device is: the controller and the port
    // path below the bus, "usb-0000:00:14.0-1/input0".
    std::string HidPhys() const
    {
        return "usb-" + m_id.pci + "-" + m_id.busPort.substr(m_id.busPort.find('-') + 1) + "/input0";
    }

private:
    void HoldControllingTerminal();
    void ReleaseControllingTerminal();

    Identity m_id;
    int m_master = -1;
    int m_slave = -1;
    unsigned m_minor = 0;
    unsigned m_devMajor = 0; // the PTY's device number, advertised as the node's
    unsigned m_devMinor = 0;
    pid_t m_holder = -1;
    int m_holderPipe = -1;
};

#pragma once

#include "usb/DeviceMonitor.h"
#include "usb/HidBackend.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// An in-process stand-in for the host's HID stack, for tests of the link
// and the command layer without any device: a list of interfaces, and a
// responder that answers each output report of an open device.
class FakeHidBackend : public HidBackend
{
public:
    using Report = std::vector<std::uint8_t>;
    // Gets each written report (report ID first); returns the input report
    // to queue, or nothing for no answer.
    using Responder = std::function<std::optional<Report>(const Report &written)>;

    struct Interface
    {
        HidDeviceInfo info;
        bool openable = true;
        HidCaps caps{64, 64};
        bool capsReadable = true;
    };

    struct Shared
    {
        std::mutex mutex;
        std::vector<Interface> interfaces;
        Responder responder;
        std::vector<Report> written;      // every report written, in order
        std::vector<Report> queued;       // input reports waiting to be read
        bool readError = false;           // every read fails
        bool writeError = false;          // every write fails
        std::vector<std::string> opened;  // paths opened, in order
        unsigned enumerations = 0;        // the calls of Enumerate
        // Per path, how many times its device has left (Unplug).
        std::map<std::string, unsigned> departures;

        // The device at PATH leaves: it is listed no more, and whatever was
        // opened of it fails every read and write from now on, as a node
        // that has gone does. No device change is told: that is the test's.
        void Unplug(const std::string &path);
        // IFACE is listed (again): a new device on its path.
        void Plug(const Interface &iface);
    };

    FakeHidBackend();
    // The state tests keep and steer while the link owns the backend.
    std::shared_ptr<Shared> State() const { return m_state; }

    bool Enumerate(std::vector<HidDeviceInfo> &devices) override;
    std::unique_ptr<HidDevice> Open(const std::string &path) override;

private:
    std::shared_ptr<Shared> m_state;
};

// A device monitor whose events the test sends.
class FakeDeviceMonitor : public DeviceMonitor
{
    Q_OBJECT
public:
    bool Start() override
    {
        started = true;
        return startResult;
    }
    void Emit(const DeviceChange &change) { Q_EMIT DeviceChanged(change); }

    bool started = false;
    bool startResult = true;
};

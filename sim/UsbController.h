#pragma once

#include <string>

// The USB host controller the simulated headsets hang from. Two simulators
// running at once are two computers, or two controllers of one: their ports
// must differ, as the program keys an update's hold on a headset to its port
// (the lock file of the port, shared by every program on the computer). Each
// simulator claims the lowest controller number no other running simulator
// holds, for as long as it runs, and names its ports after it: the first
// 0000:00:14.0 (bus 1, the ports "usb-0000:00:14.0-1/input0" and on), the
// next ones on PCI buses of their own (0000:01:00.0 on bus 2, ...).
//
// The claim is an abstract Unix socket bound to a name of the controller's:
// the kernel lets it go with the process, however that ends, and it names no
// file anyone else could have made first.
class UsbController
{
public:
    // Claims the lowest free controller number; number 0 without a claim
    // when the names cannot be bound at all.
    UsbController();
    ~UsbController();
    UsbController(const UsbController &) = delete;
    UsbController &operator=(const UsbController &) = delete;

    unsigned Number() const { return m_number; }
    // "0000:00:14.0", "0000:01:00.0", ...
    std::string PciAddress() const;
    // The USB bus it drives: 1, 2, ...
    unsigned Bus() const { return m_number + 1; }

private:
    unsigned m_number = 0;
    int m_claim = -1;
};

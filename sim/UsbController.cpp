/*
 * Binds an abstract Unix socket for the lowest controller number still free, keeps it open as the
 * claim, and derives the PCI address from that number.
 */
#include "sim/UsbController.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Enough for any run of tests side by side.
constexpr unsigned kControllers = 64;

} // namespace

UsbController::UsbController()
{
    for (unsigned number = 0; number < kControllers; ++number) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // Abstract: the first byte of the name is 0.
        const int length =
            std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "qz7-sim-usb-controller-%u", number);
        // An abstract name is exactly the bytes this length covers, so it counts the leading zero
        // byte and the text but no terminator. Passing the whole array would make its trailing
        // zeros part of the name.
        const socklen_t size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(length));
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), size) == 0) {
            m_number = number;
            m_claim = fd;
            return;
        }
        ::close(fd);
    }
}

UsbController::~UsbController()
{
    if (m_claim >= 0)
        ::close(m_claim);
}

std::string UsbController::PciAddress() const
{
    // Longest result is 12 characters and the terminator: number 10 gives "0000:0a:00.0".
    char text[16];
    if (m_number == 0)
        std::snprintf(text, sizeof text, "0000:00:14.0");
    else
        std::snprintf(text, sizeof text, "0000:%02x:00.0", m_number);
    return text;
}

/*
 * Blocking client side of a line protocol over a Unix stream socket. Connect opens the socket,
 * Request sends one line and reads until a whole line is back, and bytes past that line stay in
 * m_pending for the next call. A failed send, a failed read or a time-out closes the connection,
 * so later requests return an error until Connect is called again.
 */
#include "sim/ControlClient.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr int kReplyTimeoutMs = 30000;
} // namespace

ControlClient::~ControlClient()
{
    Close();
}

std::string ControlClient::SocketFromEnvironment()
{
    const char *path = std::getenv("QZ7_SIM_CONTROL");
    return path ? path : "";
}

bool ControlClient::Connect(const std::string &path, std::string *error)
{
    Close();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty()) {
        *error = "no control socket (QZ7_SIM_CONTROL is not set: run inside qz7-sim, or give --socket PATH)";
        return false;
    }
    // The path must be shorter than sun_path, so the zeroed structure keeps a terminating null
    // after the copy.
    if (path.size() >= sizeof address.sun_path) {
        *error = "control socket path too long: " + path;
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size());
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The error text is built before Close(), whose own system call could change errno.
    if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0) {
        *error = "control socket " + path + ": " + std::strerror(errno);
        Close();
        return false;
    }
    return true;
}

void ControlClient::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // Bytes left from an old connection must not answer a request on the next one.
    m_pending.clear();
}

std::string ControlClient::Request(const std::string &request)
{
    if (m_fd < 0)
        return "error: not connected to the simulator";
    const std::string line = request + "\n";
    std::size_t sent = 0;
    while (sent < line.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return; without it SIGPIPE could end
        // the process.
        const ssize_t n = ::send(m_fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            Close();
            return "error: simulator control socket closed";
        }
        sent += static_cast<std::size_t>(n);
    }
    for (;;) {
        const auto end = m_pending.find('\n');
        if (end != std::string::npos) {
            std::string reply = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return reply;
        }
        pollfd p{m_fd, POLLIN, 0};
        // The time-out starts afresh on each pass, so it limits the silence between pieces of a
        // reply, not the whole wait.
        const int r = ::poll(&p, 1, kReplyTimeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        char buffer[4096];
        const ssize_t n = r > 0 ? ::recv(m_fd, buffer, sizeof buffer, 0) : -1;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Closing after a time-out keeps a late reply from being read as the answer to the
            // next request.
            Close();
            return r == 0 ? "error: no reply from the simulator" : "error: simulator control socket closed";
        }
        m_pending.append(buffer, static_cast<std::size_t>(n));
    }
}

bool ControlClient::IsOk(const std::string &reply)
{
    // The space in "ok " matters: "ok 3" passes, "okay" does not.
    return reply == "ok" || reply.rfind("ok ", 0) == 0;
}

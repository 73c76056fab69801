#include "tests/support/SimControl.h"

#include <QJsonDocument>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// A plug or unplug waits for slow uevent listeners; give it time.
constexpr int kReplyTimeoutMs = 30000;
} // namespace

SimControl::SimControl() = default;

SimControl::~SimControl()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SimControl::Available()
{
    const char *path = std::getenv("QZ7_SIM_CONTROL");
    return path && *path;
}

bool SimControl::Connect()
{
    if (m_fd >= 0)
        return true;
    const char *path = std::getenv("QZ7_SIM_CONTROL");
    if (!path || !*path)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof address.sun_path)
        return false;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

std::string SimControl::Command(const std::string &request)
{
    if (!Connect())
        return "error: no simulator control socket";
    const std::string line = request + "\n";
    std::size_t sent = 0;
    while (sent < line.size()) {
        const ssize_t n = ::send(m_fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(m_fd);
            m_fd = -1;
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
        const int r = ::poll(&p, 1, kReplyTimeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        char buffer[4096];
        const ssize_t n = r > 0 ? ::recv(m_fd, buffer, sizeof buffer, 0) : -1;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(m_fd);
            m_fd = -1;
            m_pending.clear();
            return r == 0 ? "error: no reply from the simulator" : "error: simulator control socket closed";
        }
        m_pending.append(buffer, static_cast<std::size_t>(n));
    }
}

bool SimControl::Ok(const std::string &request)
{
    const std::string reply = Command(request);
    return reply == "ok" || reply.rfind("ok ", 0) == 0;
}

QJsonObject SimControl::State()
{
    const std::string reply = Command("state");
    if (reply.rfind("ok ", 0) != 0)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(reply.substr(3))).object();
}

/*
 * Serves a line-based request and reply protocol on a Unix socket in a private temporary
 * directory, driven by the GLib main loop. Start opens the socket and watches it, Accept gives
 * each connection its own watch, and Serve collects bytes into lines and answers each with the
 * handler's reply. Clients are kept by descriptor, and Drop is the one place that ends them,
 * whether the peer left, a send failed or Stop runs. The handler runs inside the loop, so a slow
 * one holds up every client.
 */
#include "sim/ControlChannel.h"

#include <cerrno>
#include <cstring>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxLine = 4096;

bool SendAll(int fd, const std::string &text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            // A client that makes no room within five seconds counts as failed. The main loop
            // stands still during this wait.
            if (::poll(&p, 1, 5000) > 0)
                continue;
        }
        return false;
    }
    return true;
}

} // namespace

ControlChannel::~ControlChannel()
{
    Stop();
}

bool ControlChannel::Start(Handler handler, std::string *error)
{
    m_handler = std::move(handler);
    char *dir = g_dir_make_tmp("qz7-sim-XXXXXX", nullptr);
    if (!dir) {
        *error = "cannot create a private directory for the control socket";
        return false;
    }
    m_dir = dir;
    g_free(dir);
    // Set before the steps that can still fail, so that Stop, also called by the destructor,
    // removes the directory after a failed Start.
    m_path = m_dir + "/control";

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating zero: with a sun_path of 108 bytes, 107 characters
    // fit and 108 are refused.
    if (m_path.size() >= sizeof address.sun_path) {
        *error = "control socket path too long: " + m_path;
        return false;
    }
    std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0 ||
        ::listen(m_listen, 16) < 0) {
        *error = "control socket " + m_path + ": " + std::strerror(errno);
        return false;
    }
    m_listenWatch = g_unix_fd_add(
        m_listen, G_IO_IN,
        +[](gint, GIOCondition, gpointer self) -> gboolean {
            static_cast<ControlChannel *>(self)->Accept();
            return G_SOURCE_CONTINUE;
        },
        this);
    return true;
}

void ControlChannel::Stop()
{
    // Drop erases the entry it is given, so the first one is fetched afresh each time instead of
    // iterating.
    while (!m_clients.empty())
        Drop(m_clients.begin()->first);
    // The watch goes before the descriptor is closed, so the loop never polls a closed one. Each
    // field is reset, which makes a second Stop harmless.
    if (m_listenWatch) {
        g_source_remove(m_listenWatch);
        m_listenWatch = 0;
    }
    if (m_listen >= 0) {
        ::close(m_listen);
        m_listen = -1;
    }
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
        ::rmdir(m_dir.c_str());
        m_path.clear();
    }
}

void ControlChannel::Accept()
{
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    Client &client = m_clients[fd];
    // Owned by the watch and deleted by its destroy callback, however the watch ends. It holds the
    // descriptor, not a Client pointer, since the entry may be erased while Serve runs.
    struct Context {
        ControlChannel *self;
        int fd;
    };
    client.watch = g_unix_fd_add_full(
        G_PRIORITY_DEFAULT, fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        +[](gint, GIOCondition, gpointer data) -> gboolean {
            auto *c = static_cast<Context *>(data);
            if (c->self->Serve(c->fd))
                return G_SOURCE_CONTINUE;
            auto it = c->self->m_clients.find(c->fd);
            if (it != c->self->m_clients.end()) {
                it->second.watch = 0; // this source ends by returning REMOVE
                c->self->Drop(c->fd);
            }
            return G_SOURCE_REMOVE;
        },
        new Context{this, fd}, +[](gpointer data) { delete static_cast<Context *>(data); });
}

bool ControlChannel::Serve(int fd)
{
    char buffer[1024];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n == 0)
        return false;
    // Nothing to read yet, or an interrupted call, keeps the client; other errors end it.
    if (n < 0)
        return errno == EAGAIN || errno == EINTR;
    Client &client = m_clients[fd];
    client.pending.append(buffer, static_cast<std::size_t>(n));
    // One read may carry several requests or part of one: "a\nb\nc" gives two replies, and "c"
    // waits for its newline.
    for (;;) {
        const auto end = client.pending.find('\n');
        if (end == std::string::npos)
            break;
        std::string line = client.pending.substr(0, end);
        client.pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string reply = m_handler(line);
        if (!SendAll(fd, reply + "\n"))
            return false;
        // The handler may have stopped the channel.
        if (m_clients.find(fd) == m_clients.end())
            return false;
    }
    // Only the unfinished rest is measured, after the complete lines are taken out: 4096 bytes may
    // wait, 4097 end the connection.
    if (client.pending.size() > kMaxLine) {
        SendAll(fd, "error: request line too long\n");
        return false;
    }
    return true;
}

void ControlChannel::Drop(int fd)
{
    auto it = m_clients.find(fd);
    if (it == m_clients.end())
        return;
    if (it->second.watch)
        g_source_remove(it->second.watch);
    ::close(fd);
    m_clients.erase(it);
}

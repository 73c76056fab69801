// connect() for this process, in front of libc's and the preload's.
//
// umockdev's uevent sender lists the listeners' sockets in the testbed's
// root (event<fd>, one per udev monitor of a program under the simulator)
// and connects to each in turn; a connect that fails for any reason but
// ECONNREFUSED aborts the process, and with it every headset and every
// program running under it. A program that starts a monitor first removes
// whatever socket has its name (a stale one of an ended program, or a live
// one of another program whose monitor has the same descriptor number) and
// then binds its own: between the two the name is missing, and a sender
// that listed it then meets ENOENT. Here a listener's socket that is missing
// is tried again for a while (its program binds it within microseconds);
// still missing, it is told as refused, which the sender takes for a
// listener gone (it removes the name and goes on to the next).
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>

namespace {

constexpr int kMissingTries = 50;
constexpr long kMissingPauseNs = 1000 * 1000; // 1 ms

using ConnectFn = int (*)(int, const struct sockaddr *, socklen_t);

ConnectFn Next()
{
    static const ConnectFn next = reinterpret_cast<ConnectFn>(::dlsym(RTLD_NEXT, "connect"));
    return next;
}

// ADDRESS names ROOT/event<digits>: a uevent listener's socket.
bool IsListenerSocket(const struct sockaddr *address, socklen_t length)
{
    if (!address || length <= offsetof(sockaddr_un, sun_path) || address->sa_family != AF_UNIX)
        return false;
    const char *root = std::getenv("UMOCKDEV_DIR");
    if (!root || !*root)
        return false;
    const auto *unixAddress = reinterpret_cast<const sockaddr_un *>(address);
    const std::size_t pathMax = std::min<std::size_t>(length - offsetof(sockaddr_un, sun_path),
                                                      sizeof unixAddress->sun_path);
    const char *path = unixAddress->sun_path;
    const std::size_t pathLength = ::strnlen(path, pathMax);
    const std::size_t rootLength = std::strlen(root);
    static constexpr char kName[] = "/event";
    const std::size_t nameLength = sizeof kName - 1;
    if (pathLength <= rootLength + nameLength || std::strncmp(path, root, rootLength) != 0 ||
        std::strncmp(path + rootLength, kName, nameLength) != 0)
        return false;
    for (std::size_t i = rootLength + nameLength; i < pathLength; ++i)
        if (path[i] < '0' || path[i] > '9')
            return false;
    return true;
}

} // namespace

extern "C" int connect(int fd, const struct sockaddr *address, socklen_t length)
{
    const ConnectFn next = Next();
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    int r = next(fd, address, length);
    if (r == 0 || errno != ENOENT || !IsListenerSocket(address, length))
        return r;
    for (int i = 0; i < kMissingTries && r < 0 && errno == ENOENT; ++i) {
        const timespec pause{0, kMissingPauseNs};
        ::nanosleep(&pause, nullptr);
        r = next(fd, address, length);
    }
    if (r < 0 && errno == ENOENT)
        errno = ECONNREFUSED;
    return r;
}

/*
 * Turns process signals into Qt signals by way of a pipe: the handler writes one byte, the
 * notifier wakes the event loop, and Read drains the pipe and emits. The pipe is global because a
 * signal handler is given no object to work on. Emitting from the loop lets the receivers do work
 * that is not allowed inside a handler.
 */
#include "headset/InterruptWatcher.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
constexpr int kWatched[] = {SIGINT, SIGTERM, SIGHUP};

void OnSignal(int number)
{
    // The write may change errno, which the interrupted code may be about to test.
    const int saved = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

InterruptWatcher::InterruptWatcher(QObject *parent) : QObject(parent)
{
    // Non-blocking at both ends: a full pipe must not stall the handler, and the loop in Read must
    // end once the pipe is empty.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InterruptWatcher::Read);
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kWatched)
        ::sigaction(number, &action, nullptr);
}

InterruptWatcher::~InterruptWatcher()
{
    // The handlers go before the pipe is closed, so that a late signal does not write to a closed
    // descriptor.
    for (int number : kWatched)
        ::signal(number, SIG_DFL);
    if (g_pipe[0] >= 0) {
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
}

void InterruptWatcher::Read()
{
    char bytes[16];
    ssize_t n;
    while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            switch (bytes[i]) {
            case SIGINT: Q_EMIT Interrupted(++m_count); break;
            case SIGTERM: Q_EMIT Terminated(); break;
            case SIGHUP: Q_EMIT HungUp(); break;
            default: break;
            }
        }
    }
}

/*
 * Forwards posts to Qt and, for a WM_PROGRESS_DONE bound for a CProgressDlg, leaves the time in
 * one atomic, so that the posting thread and the reader need no lock.
 */
#include "bench/PostEventTap.h"

#include "bench/EventLoopProbe.h"
#include "headset/DownloadResult.h"
#include "ui/CProgressDlg.h"
#include "usb/PrivateMessage.h"

#include <QCoreApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

std::atomic<qint64> g_lastDoneNs{0};

using PostEvent = void (*)(QObject *, QEvent *, int);

PostEvent RealPostEvent()
{
    static const PostEvent real = [] {
        // RTLD_NEXT searches the objects loaded after this one; the default search could find the
        // definition below, which would then call itself without end.
        auto f = reinterpret_cast<PostEvent>(dlsym(RTLD_NEXT, "_ZN16QCoreApplication9postEventEP7QObjectP6QEventi"));
        if (!f) {
            std::fprintf(stderr, "PostEventTap: QCoreApplication::postEvent not found\n");
            std::abort();
        }
        return f;
    }();
    return real;
}

} // namespace

// Defined here, this is the postEvent that the program's own code linked
// into the binary calls; Qt's is reached through the dynamic linker.
void QCoreApplication::postEvent(QObject *receiver, QEvent *event, int priority)
{
    // Decided before forwarding: Qt owns the event once it is posted, and the receiver's thread
    // may already have deleted it.
    const bool done = event && PrivateMessage::Is(event, WM_PROGRESS_DONE) && qobject_cast<CProgressDlg *>(receiver);
    const qint64 now = done ? EventLoopProbe::NowNs() : 0;
    RealPostEvent()(receiver, event, priority);
    if (done)
        g_lastDoneNs.store(now);
}

qint64 PostEventTap::LastProgressDoneNs()
{
    return g_lastDoneNs.load();
}

void PostEventTap::Reset()
{
    g_lastDoneNs.store(0);
}

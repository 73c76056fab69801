#include "usb/DeviceEventNotifier.h"

#include "usb/PrivateMessage.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

DeviceEventNotifier::DeviceEventNotifier(QObject *targetWnd) : m_pTargetWnd(targetWnd) {}

void DeviceEventNotifier::SetEnabled(int enabled)
{
    m_bEnabled.store(enabled);
}

void DeviceEventNotifier::NotifyArrival()
{
    Notify(WM_HEADSET_READY);
}

void DeviceEventNotifier::NotifyRemoval()
{
    Notify(WM_HEADSET_MISSING);
}

void DeviceEventNotifier::Notify(int message)
{
    // The pause is taken whether or not a message follows: it lets the
    // device settle before anyone talks to it.
    QThread::msleep(kPauseMs);
    Send(message);
}

void DeviceEventNotifier::NotifyAfterPause(bool arrival, QObject *context, std::function<void()> done)
{
    const int message = arrival ? WM_HEADSET_READY : WM_HEADSET_MISSING;
    QTimer::singleShot(kPauseMs, context, [this, message, done = std::move(done)] {
        Send(message);
        done();
    });
}

void DeviceEventNotifier::Send(int message)
{
    if (m_bEnabled.load() && m_pTargetWnd) {
        PrivateMessage event(message);
        QCoreApplication::sendEvent(m_pTargetWnd, &event);
    }
}

#include "usb/DeviceEventNotifier.h"

#include <QThread>
#include <QTimer>

void DeviceEventNotifier::SetEnabled(int enabled)
{
    m_bEnabled.store(enabled);
}

void DeviceEventNotifier::NotifyArrival()
{
    Notify(true);
}

void DeviceEventNotifier::NotifyRemoval()
{
    Notify(false);
}

void DeviceEventNotifier::Notify(bool arrival)
{
    // The pause is taken whether or not a notification follows: it lets
    // the device settle before anyone talks to it.
    QThread::msleep(kPauseMs);
    Send(arrival);
}

void DeviceEventNotifier::NotifyAfterPause(bool arrival, QObject *context, std::function<void()> done)
{
    QTimer::singleShot(kPauseMs, context, [this, arrival, done = std::move(done)] {
        Send(arrival);
        done();
    });
}

void DeviceEventNotifier::Send(bool arrival)
{
    if (!m_bEnabled.load())
        return;
    if (arrival)
        Q_EMIT HeadsetReady();
    else
        Q_EMIT HeadsetMissing();
}

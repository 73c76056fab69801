#include "usb/DeviceEventNotifier.h"

#include "usb/PrivateMessage.h"

#include <QCoreApplication>
#include <QThread>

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
    QThread::msleep(100);
    if (m_bEnabled.load() && m_pTargetWnd) {
        PrivateMessage event(message);
        QCoreApplication::sendEvent(m_pTargetWnd, &event);
    }
}

#pragma once

#include <QPointer>
#include <QObject>
#include <atomic>
#include <functional>

// Tells the main window, synchronously, that the headset arrived or left,
// while switched on. Lives on the user-interface thread; SetEnabled may be
// called from any thread.
class DeviceEventNotifier
{
public:
    // Message numbers, as offsets from PrivateMessage::kBase (WM_USER).
    static constexpr int WM_HEADSET_READY = 100;
    static constexpr int WM_HEADSET_MISSING = 101;

    explicit DeviceEventNotifier(QObject *targetWnd);

    void SetEnabled(int enabled);
    int IsEnabled() const { return m_bEnabled.load(); }

    // Pause 100 ms, then, if switched on, send WM_HEADSET_READY /
    // WM_HEADSET_MISSING to the target and return once it is handled.
    void NotifyArrival();
    void NotifyRemoval();
    // The same without holding the thread: the pause runs on the event
    // loop, then the notification is sent (if switched on) and handled, and
    // DONE is called. Nothing happens once CONTEXT is gone.
    void NotifyAfterPause(bool arrival, QObject *context, std::function<void()> done);

    static constexpr int kPauseMs = 100;

private:
    void Send(int message);
    void Notify(int message);

    QPointer<QObject> m_pTargetWnd;
    std::atomic<int> m_bEnabled{0};
};

#pragma once

#include <QObject>
#include <atomic>
#include <functional>

// Tells the main window, synchronously, that the headset arrived or left,
// while switched on. Lives on the user-interface thread; SetEnabled may be
// called from any thread.
//
// The handlers are connected directly (the default on this thread): the
// notification has been handled when the emitting call returns, and the
// link's connected flag changes only after that.
class DeviceEventNotifier : public QObject
{
    Q_OBJECT

public:
    DeviceEventNotifier() = default;

    void SetEnabled(int enabled);
    int IsEnabled() const { return m_bEnabled.load(); }

    // Pause 100 ms, then, if switched on, emit HeadsetReady / HeadsetMissing
    // and return once it is handled.
    void NotifyArrival();
    void NotifyRemoval();
    // The same without holding the thread: the pause runs on the event
    // loop, then the notification is emitted (if switched on) and handled,
    // and DONE is called. Nothing happens once CONTEXT is gone.
    void NotifyAfterPause(bool arrival, QObject *context, std::function<void()> done);

    static constexpr int kPauseMs = 100;

Q_SIGNALS:
    // The headset is connected: read it and compare.
    void HeadsetReady();
    // The headset is absent: ask for it.
    void HeadsetMissing();

private:
    void Send(bool arrival);
    void Notify(bool arrival);

    std::atomic<int> m_bEnabled{0};
};

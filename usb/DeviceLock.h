#pragma once

#include <QString>

// One writer per headset across processes: an exclusive advisory lock
// (flock) on the device node, taken before a download writes to the headset
// and held until it ends. Another program that takes the same lock while it
// is held is told the device is busy. A shared lock, held for one exchange
// by a program that only reads, is refused while a download holds the node,
// so that no other request comes between a download's request and its reply.
//
// The lock belongs to the node's open file: it goes when this object does,
// when Unlock is called, or when the process ends, and also when the device
// leaves (its node is gone with the lock).
class DeviceLock
{
public:
    enum class Mode { Exclusive, Shared };
    enum class Result {
        Locked,      // this object holds the lock now
        Busy,        // another open file of the node holds it
        Unavailable, // the node cannot be opened or locked at all
    };

    DeviceLock() = default;
    ~DeviceLock();
    DeviceLock(const DeviceLock &) = delete;
    DeviceLock &operator=(const DeviceLock &) = delete;

    // Tries once, without waiting; the lock held before on another node is
    // given back first.
    Result TryLock(const QString &nodePath, Mode mode = Mode::Exclusive);
    void Unlock();
    bool IsLocked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

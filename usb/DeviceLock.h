#pragma once

#include <QString>

// One exchange at a time per headset, across processes: an exclusive
// advisory lock (flock) on the device node. A program that only reads holds
// it for one exchange, from its request to its reply; a download holds it
// from its first request to its end. Every program that opened the node
// receives every report the headset sends, so without it a request of one
// program could come between another's request and its reply, and either
// could take the other's reply for its own. Who finds it held waits a
// bounded time for it (the link, between tries without waiting).
//
// A download also marks the node as written to (an open-file-description
// record lock on its first byte, beside the flock): whoever finds the node
// held can tell a download, which holds it for minutes and makes the headset
// busy at once, from another program's single exchange, which is waited for.
//
// The lock belongs to the open file this object keeps of the node: two
// objects conflict as two programs do. It goes with Unlock, with the object,
// with the process, and when the device leaves (its node is gone with it).
class DeviceLock
{
public:
    enum class Mode { Exclusive, Shared };
    enum class Result {
        Locked,      // this object holds the lock now
        Busy,        // another open file of the node holds it, marked as a download's
        InUse,       // another open file of the node holds it for an exchange (no mark)
        Unavailable, // the node cannot be opened or locked at all
    };

    DeviceLock() = default;
    ~DeviceLock();
    DeviceLock(const DeviceLock &) = delete;
    DeviceLock &operator=(const DeviceLock &) = delete;

    // Opens NODEPATH for locking (the file before, and its lock, are let
    // go); false when it cannot be opened.
    bool Open(const QString &nodePath);
    // Opens the lock file PATH, making it (0644) when it is missing: a plain
    // file only, never through a link (it may lie in a folder every user can
    // write to). False when it cannot be opened or is not a plain file.
    bool OpenFile(const QString &path);
    void Close();
    // Tries once, without waiting, on the node opened last.
    Result Lock(Mode mode = Mode::Exclusive);
    // Open (unless NODEPATH is open already) and Lock.
    Result TryLock(const QString &nodePath, Mode mode = Mode::Exclusive);
    // Marks the node, locked by this object, as written to by a download
    // until Unlock; false when the mark cannot be set (the lock stands).
    bool MarkWriting();
    // Another open file of the node carries a download's mark.
    bool MarkedByAnother() const;
    // Lets the lock (and the mark) go; the node stays open for the next one.
    void Unlock();
    bool IsLocked() const { return m_bLocked; }

private:
    int m_fd = -1;
    QString m_path;
    bool m_bLocked = false;
    bool m_bMarked = false;
};

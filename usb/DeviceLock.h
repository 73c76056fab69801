#pragma once

#include "resources/Phrase.h"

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
//
// The same lock on a lock file (LockFile) outlasts a node: a download holds
// its headset's USB port that way while the headset restarts. Lock files are
// shared by everyone who may use the folder: made 0660 with the folder's
// group and never removed, so that a file whose holder died (killed, its
// computer's power cut) is simply locked by the next one. Only a plain file
// is ever opened and locked; anything else at its path (a symbolic link, a
// folder, a FIFO) is refused and described in Problem().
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
    // What stood in the way of the last LockFile.
    enum class FileProblem {
        None,          // nothing: it was taken, or another program holds it (Busy)
        FolderMissing, // DIR does not exist
        FolderClosed,  // DIR may not be used by this user (not of its group)
        NotAFile,      // something else than a plain file is at DIR/NAME
        FileClosed,    // the file at DIR/NAME may not be opened by this user
        Other,         // anything else (Problem() says what)
    };

    // Takes the lock file NAME in the folder DIR once, without waiting:
    // makes it when it is missing (0660, the folder's group), and locks it.
    // Locked: this object holds it until Unlock, Close or its end (the file
    // stays for the next one). Busy: another program holds it. Unavailable:
    // the folder or what is at DIR/NAME cannot be used; Problem() says what
    // is wrong and Trouble() what kind of thing.
    Result LockFile(const QString &dir, const QString &name);
    // Why the last LockFile did not take the lock, for a person (or in
    // English for the trace); empty when it took it, or another program
    // holds it.
    QString Problem(Reader reader = Reader::Person) const { return m_problem.Text(reader); }
    const Phrase &ProblemPhrase() const { return m_problem; }
    FileProblem Trouble() const { return m_trouble; }
    // The path of the last LockFile's file.
    QString FilePath() const { return m_path; }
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
    // A lock file is let go as Close does.
    void Unlock();
    bool IsLocked() const { return m_bLocked; }

private:
    int m_fd = -1;
    // The folder of a lock file this object holds, open; -1 for a node.
    int m_dirFd = -1;
    QString m_path;
    bool m_bLocked = false;
    bool m_bMarked = false;
    Phrase m_problem;
    FileProblem m_trouble = FileProblem::None;
};

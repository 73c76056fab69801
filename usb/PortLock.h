#pragma once

#include "usb/DeviceLock.h"

#include <QString>

// A download's hold on its headset's USB port, across programs and users:
// a lock file named after the port in one folder of the computer's. The
// headset's node goes and a new one comes while it restarts; the port stays,
// and another program's download waiting for the node must not take the
// headset in between.
//
// The folder is the one the package makes at boot (root and one group, 3770:
// only they can make, hold or remove a lock there), or $TALVO_LOCK_DIR. A
// program that may make the package's folder (root) makes it as the package
// does when it is missing, so that a build from source updates a headset
// too. Lock files are shared by the folder's group (DeviceLock::LockFile):
// one left behind by a program that died blocks no one.
//
// When the port cannot be locked at all, Problem() says what stands in the
// way and Remedy() the one thing a person does about it.
class PortLock
{
public:
    // $TALVO_LOCK_DIR, else the package's folder.
    static QString Folder();
    // The name of the lock file of the port at LOCATION (HidDeviceInfo::location).
    static QString FileName(const QString &location);

    // Takes the lock of the port at LOCATION once, without waiting. Locked:
    // held until Release. Busy: another program's download holds it.
    // Unavailable: Problem() and Remedy() say why.
    DeviceLock::Result Take(const QString &location);
    void Release();
    bool IsHeld() const { return m_lock.IsLocked(); }

    // What stood in the way of the last Take, for a person ("the folder
    // /run/talvo-qz7 does not exist"; in English for the trace); empty when
    // it was taken or busy.
    QString Problem(Reader reader = Reader::Person) const { return m_problem.Text(reader); }
    const Phrase &ProblemPhrase() const { return m_problem; }
    // What to do about it, as one sentence with the command that does it
    // ("Add USER to group plugdev (sudo adduser USER plugdev) and log in
    // again."); empty when there is nothing a person can do.
    QString Remedy(Reader reader = Reader::Person) const { return m_remedy.Text(reader); }
    const Phrase &RemedyPhrase() const { return m_remedy; }

private:
    // Makes the package's folder as the package does (owner root, its
    // group, its mode), where this program may; false and the problem set
    // when it may not or cannot.
    bool MakeFolder(const QString &folder);
    void Explain(const QString &folder);

    DeviceLock m_lock;
    Phrase m_problem;
    Phrase m_remedy;
};

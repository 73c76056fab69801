#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;
class QWidget;

// Keeps a second copy of the program from running for the same user.
//
// The first process to take a lock file in a private per-user directory is
// the running instance; it also listens on a local socket there that only
// the same user can reach. A later start finds the lock taken, asks the
// running instance over that socket to bring its current window to the
// front, and ends. The lock is released when the running instance ends,
// and a crashed instance's lock is recognised as stale by its process id.
//
// The directory is $TALVO_INSTANCE_DIR when that is set, otherwise the
// user's runtime directory ($XDG_RUNTIME_DIR), otherwise "talvo-<uid>" in
// the temporary directory; it is created with mode 0700 when missing. It is
// used only when it is a real directory of this user that no other user can
// have written to, in a parent that others cannot change (a directory of
// ours that others could merely read or enter is narrowed to 0700), and when
// the lock file in it, if any, is a plain file of this user. Otherwise, say
// when another user took the name in the temporary directory first, the
// guard warns and uses "talvo-<host>" in the user's cache directory
// ($XDG_CACHE_HOME or ~/.cache) instead, under the same rules.
//
// Construct it after the QApplication. When neither directory can be used,
// or the lock cannot be taken or checked at all, it warns and the program
// runs as the first instance.
class SingleInstanceGuard : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstanceGuard(const QString &name, QObject *parent = nullptr);
    ~SingleInstanceGuard() override;

    // True when another process of the same user holds the lock.
    bool IsAnotherInstanceRunning() const;

    // Second instance: asks the running instance to bring its window to the
    // front, restored if minimised, and waits for its answer up to TIMEOUTMS.
    // True when the running instance answered that it brought a window
    // forward; false when it had none, did not answer, or this process is
    // itself the first instance.
    bool ActivateFirstInstance(int timeoutMs = 2000);

    // First instance: WINDOW is the window a later start brings forward. Every
    // top-level window may register itself as it opens; the last one set
    // wins. While it is gone or hidden, the active modal window, or else any
    // visible top-level window, is brought forward instead.
    void SetInstanceWindow(QWidget *window);

Q_SIGNALS:
    // A later start's request brought WINDOW to the front.
    void InstanceWindowActivated(QWidget *window);

private:
    void StartListening();
    void AcceptConnections();
    void ServeRequest(QLocalSocket *socket);
    QWidget *BringWindowForward();

    QString m_lockPath;
    QString m_socketPath;
    std::unique_ptr<QLockFile> m_lock;
    bool m_anotherRunning = false;
    QLocalServer *m_server = nullptr;
    QPointer<QWidget> m_window;
};

#include "app/SingleInstanceGuard.h"

#include "app/AppTrace.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcApp, "app", QtInfoMsg)

namespace {

// What a later start sends, and the running instance's answers.
constexpr char kActivateRequest[] = "activate\n";
constexpr char kActivated[] = "1\n";
constexpr char kNoWindow[] = "0\n";
constexpr qint64 kLongestRequest = 64;
// A connection that sends no request in this time is dropped.
constexpr int kRequestTimeoutMs = 5000;

// $TALVO_INSTANCE_DIR, else the user's runtime directory, else "talvo-<uid>"
// in the temporary directory.
QString InstanceDirectory()
{
    QString dir = qEnvironmentVariable("TALVO_INSTANCE_DIR");
    if (dir.isEmpty())
        dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/talvo-%1").arg(::getuid());
    return QDir::cleanPath(dir);
}

// Why DIR cannot hold the lock, or empty when it can: it must be a real
// directory (not a link) owned by this user, inside a parent that no other
// user can rename it out of, and nobody else may ever have been able to put
// anything into it. A directory of ours that others could only read or enter
// is narrowed to 0700; one that others could write to is never used.
QString CheckPrivateDirectory(const QString &dir)
{
    const QByteArray path = QFile::encodeName(dir);
    const QByteArray parent = QFile::encodeName(QFileInfo(dir).absolutePath());
    struct stat st;
    if (::stat(parent.constData(), &st) != 0)
        return QStringLiteral("its parent is missing");
    if ((st.st_uid != ::geteuid() && st.st_uid != 0)
        || ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0))
        return QStringLiteral("its parent can be changed by other users");

    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("it cannot be created: %1").arg(QString::fromLocal8Bit(::strerror(errno)));
    // Opened without following a link, so the checks and the narrowing are
    // made on the directory itself.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("it is not a directory (or a link to one)");
    QString reason;
    if (::fstat(fd, &st) != 0)
        reason = QStringLiteral("it cannot be examined");
    else if (st.st_uid != ::geteuid())
        reason = QStringLiteral("it belongs to user %1").arg(st.st_uid);
    else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        reason = QStringLiteral("other users could write to it, mode %1").arg(uint(st.st_mode & 07777), 4, 8, QLatin1Char('0'));
    else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
        reason = QStringLiteral("its mode %1 cannot be narrowed to 0700").arg(uint(st.st_mode & 07777), 4, 8, QLatin1Char('0'));
    ::close(fd);
    return reason;
}

// Why the lock file at PATH cannot be trusted, or empty when it can: absent,
// or a plain file of this user with no other name.
QString CheckLockFile(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT ? QString() : QStringLiteral("its lock file cannot be examined");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("its lock file is not a plain file");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("its lock file belongs to user %1").arg(st.st_uid);
    if (st.st_nlink != 1)
        return QStringLiteral("its lock file has other names");
    return {};
}

// Where the lock goes when the usual directory cannot be used: under the
// user's own cache directory, which other users cannot create or replace,
// and named after this machine, since a home directory may be shared by
// machines whose processes cannot see each other.
QString FallbackDirectory()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(cache)) {
        const QString home = qEnvironmentVariable("HOME");
        if (!QDir::isAbsolutePath(home))
            return {};
        cache = home + QStringLiteral("/.cache");
    }
    QDir().mkpath(cache);
    QString host = QSysInfo::machineHostName();
    for (QChar &c : host) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'.')
            c = u'_';
    }
    return QDir::cleanPath(cache + QStringLiteral("/talvo-%1").arg(host.isEmpty() ? QStringLiteral("localhost") : host));
}

// The instance name as a file name.
QString FileName(const QString &name)
{
    QString result = name;
    for (QChar &c : result) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_' && c != u'.')
            c = u'_';
    }
    return result.isEmpty() ? QStringLiteral("instance") : result;
}

int Remaining(const QDeadlineTimer &deadline)
{
    return int(qMax<qint64>(1, deadline.remainingTime()));
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString &name, QObject *parent)
    : QObject(parent)
{
    const QString file = FileName(name);
    QString dir = InstanceDirectory();
    for (bool fellBack = false;; fellBack = true) {
        QString reason = CheckPrivateDirectory(dir);
        if (reason.isEmpty())
            reason = CheckLockFile(dir + u'/' + file + QStringLiteral(".lock"));
        if (reason.isEmpty())
            break;
        const QString fallback = fellBack ? QString() : FallbackDirectory();
        if (fallback.isEmpty() || dir == fallback) {
            qCWarning(lcApp).noquote() << "single instance: cannot use" << dir << "(" + reason + "),"
                                       << "running without a guard against a second instance";
            return;
        }
        qCWarning(lcApp).noquote() << "single instance: cannot use" << dir << "(" + reason + "), using"
                                   << fallback << "instead";
        dir = fallback;
    }
    const QString base = dir + u'/' + file;
    m_lockPath = base + QStringLiteral(".lock");
    m_socketPath = base + QStringLiteral(".socket");

    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // The lock is held for the whole run: only a dead owner makes it stale.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        StartListening();
        return;
    }
    if (m_lock->error() == QLockFile::LockFailedError) {
        m_anotherRunning = true;
        return;
    }
    qCWarning(lcApp) << "single instance: cannot lock" << m_lockPath << "error" << m_lock->error();
    m_lock.reset();
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    // The socket goes before the lock, so whoever takes the lock next finds
    // no server of ours.
    if (m_server)
        m_server->close();
    delete m_server;
    m_server = nullptr;
    m_lock.reset();
}

bool SingleInstanceGuard::IsAnotherInstanceRunning() const
{
    return m_anotherRunning;
}

bool SingleInstanceGuard::ActivateFirstInstance(int timeoutMs)
{
    if (!m_anotherRunning)
        return false;
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    QLocalSocket socket;
    // The running instance may have taken the lock but not be listening yet.
    for (;;) {
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(Remaining(deadline)))
            break;
        socket.abort();
        if (deadline.hasExpired()) {
            qCDebug(lcApp) << "single instance: the running instance does not listen";
            return false;
        }
        QThread::msleep(qMin(50, Remaining(deadline)));
    }
    socket.write(kActivateRequest);
    socket.flush();
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(Remaining(deadline))) {
            qCDebug(lcApp) << "single instance: the running instance does not answer";
            return false;
        }
    }
    return socket.readLine(kLongestRequest) == kActivated;
}

void SingleInstanceGuard::SetInstanceWindow(QWidget *window)
{
    m_window = window;
    // A guard made before the application object starts listening now.
    StartListening();
}

void SingleInstanceGuard::StartListening()
{
    if (m_server || !m_lock || !m_lock->isLocked() || !QCoreApplication::instance())
        return;
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a crashed instance; the lock says it is ours now.
    QLocalServer::removeServer(m_socketPath);
    if (!server->listen(m_socketPath)) {
        qCDebug(lcApp) << "single instance: cannot listen on" << m_socketPath << server->errorString();
        delete server;
        return;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::AcceptConnections);
}

void SingleInstanceGuard::AcceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ServeRequest(socket); });
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0)
            ServeRequest(socket);
    }
}

void SingleInstanceGuard::ServeRequest(QLocalSocket *socket)
{
    if (socket->state() != QLocalSocket::ConnectedState)
        return;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kLongestRequest)
            socket->abort();
        return;
    }
    if (socket->readLine(kLongestRequest) != kActivateRequest) {
        socket->abort();
        return;
    }
    QWidget *window = BringWindowForward();
    if (!window)
        qCDebug(lcApp) << "single instance: activation requested, no window to bring forward";
    socket->write(window ? kActivated : kNoWindow);
    // Sends the answer, then closes.
    socket->disconnectFromServer();
    if (window)
        Q_EMIT InstanceWindowActivated(window);
}

QWidget *SingleInstanceGuard::BringWindowForward()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && !modal->isVisible())
        modal = nullptr;

    QWidget *window = m_window ? m_window->window() : nullptr;
    if (!window || !window->isVisible())
        window = modal;
    if (!window) {
        const QWidgetList topLevels = QApplication::topLevelWidgets();
        for (QWidget *w : topLevels) {
            const Qt::WindowType type = w->windowType();
            if (w->isVisible() && (type == Qt::Window || type == Qt::Dialog)) {
                window = w;
                break;
            }
        }
    }
    if (!window)
        return nullptr;

    auto bringForward = [](QWidget *w) {
        if (w->isMinimized())
            w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        w->show();
        w->raise();
        w->activateWindow();
    };
    bringForward(window);
    // A modal window over the one brought forward stays on top and keeps
    // the input.
    if (modal && modal != window) {
        bringForward(modal);
        window = modal;
    }
    return window;
}

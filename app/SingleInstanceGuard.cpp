#include "app/SingleInstanceGuard.h"

#include "app/AppTrace.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cerrno>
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

QString InstanceDirectory()
{
    QString dir = qEnvironmentVariable("TALVO_INSTANCE_DIR");
    if (dir.isEmpty() && !qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/talvo-%1").arg(::getuid());
    return QDir::cleanPath(dir);
}

// Makes DIR a directory that only this user can enter: created with mode
// 0700 when missing; an existing one must be a real directory of this user
// (not a link), and loses any group or other permissions.
bool MakePrivateDirectory(const QString &dir)
{
    const QByteArray path = QFile::encodeName(dir);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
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
    const QString dir = InstanceDirectory();
    if (!MakePrivateDirectory(dir)) {
        qCDebug(lcApp) << "single instance: no private directory" << dir;
        return;
    }
    const QString base = dir + u'/' + FileName(name);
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
    qCDebug(lcApp) << "single instance: cannot lock" << m_lockPath << "error" << m_lock->error();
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

#include "usb/DeviceLock.h"

#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDeviceLock, "devicelock", QtInfoMsg)

DeviceLock::~DeviceLock()
{
    Close();
}

bool DeviceLock::Open(const QString &nodePath)
{
    Close();
    // Opened for reading only: the lock needs an open file, not access to
    // the device's reports.
    m_fd = ::open(nodePath.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0) {
        qCDebug(lcDeviceLock).noquote() << QStringLiteral("DeviceLock: cannot open %1: %2")
                                               .arg(nodePath, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_path = nodePath;
    return true;
}

bool DeviceLock::OpenFile(const QString &path)
{
    Close();
    m_fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                  0644);
    struct stat st = {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        qCDebug(lcDeviceLock).noquote() << QStringLiteral("DeviceLock: cannot use %1 as a lock file: %2")
                                               .arg(path, m_fd < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                                                   : QStringLiteral("not a plain file"));
        Close();
        return false;
    }
    m_path = path;
    return true;
}

void DeviceLock::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
    m_bLocked = false;
}

DeviceLock::Result DeviceLock::Lock(Mode mode)
{
    if (m_fd < 0)
        return Result::Unavailable;
    if (::flock(m_fd, (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        const int error = errno;
        m_bLocked = false;
        if (error == EWOULDBLOCK) {
            qCDebug(lcDeviceLock).noquote() << QStringLiteral("DeviceLock: %1 is held by another program").arg(m_path);
            return Result::Busy;
        }
        qCDebug(lcDeviceLock).noquote() << QStringLiteral("DeviceLock: cannot lock %1: %2")
                                               .arg(m_path, QString::fromLocal8Bit(std::strerror(error)));
        return Result::Unavailable;
    }
    m_bLocked = true;
    return Result::Locked;
}

DeviceLock::Result DeviceLock::TryLock(const QString &nodePath, Mode mode)
{
    if ((m_fd < 0 || m_path != nodePath) && !Open(nodePath))
        return Result::Unavailable;
    return Lock(mode);
}

void DeviceLock::Unlock()
{
    if (m_fd >= 0 && m_bLocked)
        ::flock(m_fd, LOCK_UN);
    m_bLocked = false;
}

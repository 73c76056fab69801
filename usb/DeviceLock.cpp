#include "usb/DeviceLock.h"

#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDeviceLock, "devicelock", QtInfoMsg)

DeviceLock::~DeviceLock()
{
    Unlock();
}

DeviceLock::Result DeviceLock::TryLock(const QString &nodePath, Mode mode)
{
    Unlock();
    // Opened for reading only: the lock needs an open file, not access to
    // the device's reports.
    const int fd = ::open(nodePath.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        qCDebug(lcDeviceLock).noquote() << QStringLiteral("DeviceLock: cannot open %1: %2")
                                        .arg(nodePath, QString::fromLocal8Bit(std::strerror(errno)));
        return Result::Unavailable;
    }
    if (::flock(fd, (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            qCDebug(lcDeviceLock).noquote() << QStringLiteral("DeviceLock: %1 is held by another program").arg(nodePath);
            return Result::Busy;
        }
        qCDebug(lcDeviceLock).noquote() << QStringLiteral("DeviceLock: cannot lock %1: %2")
                                        .arg(nodePath, QString::fromLocal8Bit(std::strerror(error)));
        return Result::Unavailable;
    }
    m_fd = fd;
    return Result::Locked;
}

void DeviceLock::Unlock()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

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
    m_bMarked = false;
}

DeviceLock::Result DeviceLock::Lock(Mode mode)
{
    if (m_fd < 0)
        return Result::Unavailable;
    if (::flock(m_fd, (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        const int error = errno;
        m_bLocked = false;
        if (error == EWOULDBLOCK) {
            const bool download = MarkedByAnother();
            qCDebug(lcDeviceLock).noquote()
                << QStringLiteral("DeviceLock: %1 is held by another program%2")
                       .arg(m_path, download ? QStringLiteral(" (a download)") : QString());
            return download ? Result::Busy : Result::InUse;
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

namespace {

// The mark: a read lock on the node's first byte, owned by the open file
// (not the process), so that two links of one program conflict as two
// programs do. A read lock needs only the node open for reading.
struct flock MarkRange(short type)
{
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    return range;
}

} // namespace

bool DeviceLock::MarkWriting()
{
    if (m_fd < 0 || !m_bLocked)
        return false;
    struct flock range = MarkRange(F_RDLCK);
    if (::fcntl(m_fd, F_OFD_SETLK, &range) != 0) {
        qCDebug(lcDeviceLock).noquote() << QStringLiteral("DeviceLock: cannot mark %1 as written to: %2")
                                               .arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_bMarked = true;
    return true;
}

bool DeviceLock::MarkedByAnother() const
{
    if (m_fd < 0)
        return false;
    // Whether a write lock on the byte would conflict: only with another
    // open file's mark (this one's own never conflicts).
    struct flock range = MarkRange(F_WRLCK);
    return ::fcntl(m_fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

void DeviceLock::Unlock()
{
    if (m_fd >= 0 && m_bMarked) {
        struct flock range = MarkRange(F_UNLCK);
        ::fcntl(m_fd, F_OFD_SETLK, &range);
    }
    m_bMarked = false;
    if (m_fd >= 0 && m_bLocked)
        ::flock(m_fd, LOCK_UN);
    m_bLocked = false;
}

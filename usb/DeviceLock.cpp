#include "usb/DeviceLock.h"

#include <QFile>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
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

namespace {

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

constexpr char kContext[] = "DeviceLock";

// "user NAME (uid N)", or "uid N" for an account without a name.
Phrase UserText(uid_t uid)
{
    struct passwd entry = {}, *found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return Phrase(kContext, QT_TRANSLATE_NOOP("DeviceLock", "user %1 (uid %2)"),
                      {QString::fromLocal8Bit(found->pw_name), QString::number(uid)});
    return Phrase(kContext, QT_TRANSLATE_NOOP("DeviceLock", "uid %1"), {QString::number(uid)});
}

// What a file of type MODE is, when it is not a plain file.
Phrase KindText(mode_t mode)
{
    if (S_ISLNK(mode))
        return Phrase(kContext, QT_TRANSLATE_NOOP("DeviceLock", "a symbolic link"));
    if (S_ISDIR(mode))
        return Phrase(kContext, QT_TRANSLATE_NOOP("DeviceLock", "a folder"));
    if (S_ISFIFO(mode))
        return Phrase(kContext, QT_TRANSLATE_NOOP("DeviceLock", "a FIFO"));
    if (S_ISSOCK(mode))
        return Phrase(kContext, QT_TRANSLATE_NOOP("DeviceLock", "a socket"));
    return Phrase(kContext, QT_TRANSLATE_NOOP("DeviceLock", "a device"));
}

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// How many times LockFile starts again when the file changes under it
// (another program making it, or someone removing it).
constexpr int kLockFileTries = 8;

} // namespace

DeviceLock::Result DeviceLock::LockFile(const QString &dir, const QString &name)
{
    Close();
    m_problem = Phrase();
    m_trouble = FileProblem::None;
    const QString path = dir + QLatin1Char('/') + name;
    const auto refuse = [&](FileProblem trouble, const Phrase &problem) {
        Close();
        m_problem = problem;
        m_trouble = trouble;
        m_path = path;
        qCDebug(lcDeviceLock).noquote() << QStringLiteral("DeviceLock: %1").arg(problem.Text(Reader::Program));
        return Result::Unavailable;
    };
    m_dirFd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0) {
        const int error = errno;
        const FileProblem trouble = error == ENOENT ? FileProblem::FolderMissing
                                    : error == EACCES ? FileProblem::FolderClosed
                                                      : FileProblem::Other;
        if (error == ENOENT)
            return refuse(trouble,
                          Phrase(kContext, QT_TRANSLATE_NOOP("DeviceLock", "the folder %1 does not exist"), {dir}));
        return refuse(trouble,
                      Phrase(kContext, QT_TRANSLATE_NOOP("DeviceLock", "the folder %1 cannot be opened: %2"),
                             {dir, ErrorText(error)}));
    }
    struct stat folder = {};
    if (::fstat(m_dirFd, &folder) != 0)
        return refuse(FileProblem::Other,
                      Phrase(kContext, QT_TRANSLATE_NOOP("DeviceLock", "the folder %1 cannot be looked at: %2"),
                             {dir, ErrorText(errno)}));
    const QByteArray file = QFile::encodeName(name);
    const uid_t self = ::geteuid();

    for (int attempt = 0; attempt < kLockFileTries; ++attempt) {
        struct stat there = {};
        int fd = -1;
        if (::fstatat(m_dirFd, file.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISREG(there.st_mode))
                return refuse(FileProblem::NotAFile,
                              Phrase(kContext, QT_TRANSLATE_NOOP("DeviceLock", "%1 is %2, not a lock file"),
                                     {path, KindText(there.st_mode)}));
            // Opened for reading only: a lock needs an open file, nothing
            // is ever written to it.
            fd = ::openat(m_dirFd, file.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            if (fd < 0 && errno == ENOENT)
                continue; // removed meanwhile
            if (fd < 0 && errno == EACCES)
                return refuse(FileProblem::FileClosed,
                              Phrase(kContext,
                                     QT_TRANSLATE_NOOP("DeviceLock", "%1 belongs to %2 and may not be opened by %3"),
                                     {path, UserText(there.st_uid), UserText(self)}));
            if (fd < 0)
                return refuse(FileProblem::Other,
                              Phrase(kContext, QT_TRANSLATE_NOOP("DeviceLock", "%1 cannot be opened: %2"),
                                     {path, ErrorText(errno)}));
        } else if (errno == ENOENT) {
            // Made only where nothing is: an existing file is opened as it
            // is, never through O_CREAT (which the kernel refuses on
            // another user's file in a shared sticky folder).
            fd = ::openat(m_dirFd, file.constData(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                          0660);
            if (fd < 0 && errno == EEXIST)
                continue; // another program made it first
            if (fd < 0 && errno == EACCES)
                return refuse(
                    FileProblem::FolderClosed,
                    Phrase(kContext,
                           QT_TRANSLATE_NOOP("DeviceLock", "%1 cannot be made: %2 may not write to the folder %3"),
                           {path, UserText(self), dir}));
            if (fd < 0)
                return refuse(FileProblem::Other,
                              Phrase(kContext, QT_TRANSLATE_NOOP("DeviceLock", "%1 cannot be made: %2"),
                                     {path, ErrorText(errno)}));
        } else if (errno == EACCES) {
            return refuse(FileProblem::FolderClosed,
                          Phrase(kContext, QT_TRANSLATE_NOOP("DeviceLock", "the folder %1 may not be used by %2"),
                                 {dir, UserText(self)}));
        } else {
            return refuse(FileProblem::Other,
                          Phrase(kContext, QT_TRANSLATE_NOOP("DeviceLock", "%1 cannot be looked at: %2"),
                                 {path, ErrorText(errno)}));
        }

        // What was opened is checked, not the path: it may have changed in
        // between.
        struct stat opened = {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            continue;
        }
        // A file of this user's is made fit for the next one, whoever that
        // is: the folder's group may open it.
        if (opened.st_uid == self) {
            if (opened.st_gid != folder.st_gid)
                (void)::fchown(fd, uid_t(-1), folder.st_gid);
            if ((opened.st_mode & 07777) != 0660)
                (void)::fchmod(fd, 0660);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK) {
                qCDebug(lcDeviceLock).noquote() << QStringLiteral("DeviceLock: %1 is held by another program").arg(path);
                Close();
                m_path = path;
                return Result::Busy;
            }
            return refuse(
                FileProblem::Other,
                Phrase(kContext, QT_TRANSLATE_NOOP("DeviceLock", "%1 cannot be locked: %2"), {path, ErrorText(error)}));
        }
        // A lock taken on a file no longer at the path would be nobody's:
        // taken again on the file there now.
        struct stat now = {};
        if (::fstatat(m_dirFd, file.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(now, opened)) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_path = path;
        m_bLocked = true;
        return Result::Locked;
    }
    return refuse(FileProblem::Other,
                  Phrase(kContext,
                         QT_TRANSLATE_NOOP("DeviceLock", "%1 keeps changing: other programs make and remove it"),
                         {path}));
}

void DeviceLock::Close()
{
    // A lock file stays where it is: the next one locks the same file.
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_dirFd >= 0)
        ::close(m_dirFd);
    m_fd = -1;
    m_dirFd = -1;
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
    if (m_dirFd >= 0) {
        Close();
        return;
    }
    if (m_fd >= 0 && m_bLocked)
        ::flock(m_fd, LOCK_UN);
    m_bLocked = false;
}

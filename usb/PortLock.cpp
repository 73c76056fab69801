/*
 * Holds a lock file named after a USB port and, when the lock cannot be had, works out what a
 * person should do about it. Take asks DeviceLock for the file, makes the package's folder and
 * tries once more if that folder was missing, and turns to Explain when the result is still
 * Unavailable. m_problem and m_remedy carry the outcome between these steps: Take clears them,
 * MakeFolder may fill them, and Explain keeps a problem that is already set. The free functions
 * look up users and groups and quote words for the shell commands that the remedies show.
 */
#include "usb/PortLock.h"

#include "usb/UsbTrace.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kContext[] = "PortLock";

// Folder, group and mode are fixed at build time, so the folder MakeFolder makes and the commands
// Explain prints agree.
QString BuiltInFolder()
{
    return QStringLiteral(TALVO_PORT_LOCK_DIR);
}

QString BuiltInGroup()
{
    return QStringLiteral(TALVO_PORT_LOCK_GROUP);
}

// The folder's mode as the package's tmpfiles line gives it ("3770").
QString ModeText()
{
    return QStringLiteral(TALVO_PORT_LOCK_MODE);
}

// Read in base 8, as chmod does: the text 3770 gives set-group-ID, sticky, full access for owner
// and group, and nothing for others.
mode_t Mode()
{
    return mode_t(std::strtoul(TALVO_PORT_LOCK_MODE, nullptr, 8));
}

// A word as a shell reads it back: quoted when it holds anything but the
// characters of plain paths and names.
QString Quoted(const QString &word)
{
    // At least one character must match, so an empty word becomes a pair of quotes instead of
    // vanishing from the command.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._/+:@%=-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// This process's user: its name, its primary group; empty name when the
// account has none.
struct User
{
    uid_t uid = 0;
    gid_t gid = 0;
    QString name;
};

// Starts from the effective IDs, which decide file access. When the account is found, gid becomes
// its primary group from the user database, which is what AccountHasGroup needs.
User Self()
{
    User user;
    user.uid = ::geteuid();
    user.gid = ::getegid();
    struct passwd entry = {}, *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(user.uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name) {
        // pw_name points into the local buffer, so it is copied before the function returns.
        user.name = QString::fromLocal8Bit(found->pw_name);
        user.gid = found->pw_gid;
    }
    return user;
}

QString GroupName(gid_t gid)
{
    struct group entry = {}, *found = nullptr;
    char buffer[16384];
    if (::getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->gr_name)
        return QString::fromLocal8Bit(found->gr_name);
    // The number still identifies a group whose name cannot be looked up.
    return QString::number(gid);
}

// Leaves *gid untouched when it returns false, so the caller must check the result before using
// it.
bool GroupId(const QString &name, gid_t *gid)
{
    struct group entry = {}, *found = nullptr;
    char buffer[16384];
    if (::getgrnam_r(name.toLocal8Bit().constData(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return false;
    *gid = found->gr_gid;
    return true;
}

// The process has GID among its groups now.
bool ProcessHasGroup(gid_t gid)
{
    // Checked on its own because getgroups need not list the effective group.
    if (::getegid() == gid)
        return true;
    // A size of 0 asks just for the count; the second call fills the list. If either call fails,
    // got is -1 and the loop does not run.
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(n, 0)));
    const int got = ::getgroups(n, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[std::size_t(i)] == gid)
            return true;
    }
    return false;
}

// The account USER is a member of GID in the group database (from its
// next login on).
bool AccountHasGroup(const User &user, gid_t gid)
{
    if (user.name.isEmpty())
        return false;
    const QByteArray name = user.name.toLocal8Bit();
    int n = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    // When the array is too short, getgrouplist fails and puts the needed count in n: for an
    // account with 70 groups the first call fails, n becomes 70 and the second call fits. The
    // group passed in is part of the list, so the primary group counts too.
    if (::getgrouplist(name.constData(), user.gid, groups.data(), &n) < 0) {
        groups.resize(std::size_t(n));
        if (::getgrouplist(name.constData(), user.gid, groups.data(), &n) < 0)
            return false;
    }
    for (int i = 0; i < n; ++i) {
        if (groups[std::size_t(i)] == gid)
            return true;
    }
    return false;
}

} // namespace

QString PortLock::Folder()
{
    const QString dir = qEnvironmentVariable("TALVO_LOCK_DIR");
    // A variable that is set but empty counts as unset.
    return dir.isEmpty() ? BuiltInFolder() : dir;
}

QString PortLock::FileName(const QString &location)
{
    QString name = location;
    // Slashes and colons become underscores, so the name stays a single file inside the folder:
    // usb-0000:00:14.0-2/input0 gives talvo-qz7.usb-0000_00_14.0-2_input0.lock.
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    return QStringLiteral("talvo-qz7.%1.lock").arg(name);
}

DeviceLock::Result PortLock::Take(const QString &location)
{
    // Cleared first, because Explain returns early on a problem that is already set and would
    // otherwise report the one from an earlier Take.
    m_problem = Phrase();
    m_remedy = Phrase();
    const QString folder = Folder();
    const QString name = FileName(location);
    DeviceLock::Result result = m_lock.LockFile(folder, name);
    // A folder that TALVO_LOCK_DIR names elsewhere is not made here; Explain asks the person to
    // make it. The lock is tried again just once, and its second result stands.
    if (result == DeviceLock::Result::Unavailable && m_lock.Trouble() == DeviceLock::FileProblem::FolderMissing &&
        folder == BuiltInFolder() && MakeFolder(folder))
        result = m_lock.LockFile(folder, name);
    if (result == DeviceLock::Result::Unavailable)
        Explain(folder);
    return result;
}

void PortLock::Release()
{
    m_lock.Close();
}

bool PortLock::MakeFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    gid_t gid = 0;
    // The group is looked up before mkdir, so a missing group leaves no folder behind.
    if (!GroupId(BuiltInGroup(), &gid)) {
        m_problem = Phrase(kContext,
                           QT_TRANSLATE_NOOP("PortLock",
                                             "the folder %1 does not exist, and it cannot be made as the package "
                                             "makes it: group %2 does not exist"),
                           {folder, BuiltInGroup()});
        m_remedy = Phrase(kContext,
                          QT_TRANSLATE_NOOP("PortLock",
                                            "Make group %1 as root (sudo groupadd --system %1), then run the "
                                            "update again."),
                          {Quoted(BuiltInGroup())});
        qCDebug(lcUsb).noquote() << QStringLiteral("PortLock: %1").arg(m_problem.Text(Reader::Program));
        return false;
    }
    // Made closed, then given its owner, group and mode: nobody else can
    // put anything in it before it is what the package makes.
    if (::mkdir(path.constData(), 0700) != 0) {
        // Neither phrase is set on this path, so after a refusal Explain takes the problem from
        // the lock and offers the install command. With EEXIST, Take simply tries the lock again.
        const int error = errno;
        if (error == EEXIST)
            return true; // another program made it meanwhile
        // Not allowed to (not root): Explain tells who may.
        qCDebug(lcUsb).noquote() << QStringLiteral("PortLock: the folder %1 cannot be made: %2")
                                        .arg(folder, QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    // Owner and mode are set through this descriptor, not the path, so both go to the same
    // directory, and O_NOFOLLOW refuses a symbolic link in its place.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The group is set before the mode opens the folder to it. fchmod sets the exact mode, where
    // mkdir's would be cut by the umask.
    const bool made = fd >= 0 && ::fchown(fd, 0, gid) == 0 && ::fchmod(fd, Mode()) == 0;
    // Saved before close and rmdir, which may change errno.
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    // A half-made folder is removed; if it stayed, the next Take would no longer find the folder
    // missing and would not try to make it.
    if (!made) {
        ::rmdir(path.constData());
        // No remedy goes with this problem, and Explain will not add one.
        m_problem = Phrase(kContext,
                           QT_TRANSLATE_NOOP("PortLock",
                                             "the folder %1 cannot be made as the package makes it (root:%2, mode "
                                             "%3): %4"),
                           {folder, BuiltInGroup(), ModeText(), QString::fromLocal8Bit(std::strerror(error))});
        qCDebug(lcUsb).noquote() << QStringLiteral("PortLock: %1").arg(m_problem.Text(Reader::Program));
        return false;
    }
    qCDebug(lcUsb).noquote() << QStringLiteral("PortLock: made the folder %1 (root:%2, mode %3)")
                                    .arg(folder, BuiltInGroup(), ModeText());
    return true;
}

void PortLock::Explain(const QString &folder)
{
    if (!m_problem.IsEmpty())
        return; // said already, while making the folder
    m_problem = m_lock.ProblemPhrase();
    // Compares paths, so this is also true when TALVO_LOCK_DIR names the package's own folder.
    const bool builtIn = folder == BuiltInFolder();
    // The one command that makes the package's folder, or gives it back its
    // owner, group and mode.
    const QString install = QStringLiteral("sudo install -d -o root -g %1 -m %2 %3")
                                .arg(Quoted(BuiltInGroup()), ModeText(), Quoted(folder));
    const User user = Self();
    const Phrase who = user.name.isEmpty()
        ? Phrase(kContext, QT_TRANSLATE_NOOP("PortLock", "the user with uid %1"), {QString::number(user.uid)})
        : Phrase(user.name);
    const QString file = m_lock.FilePath();

    switch (m_lock.Trouble()) {
    case DeviceLock::FileProblem::FolderMissing:
        m_remedy = builtIn ? Phrase(kContext,
                                    QT_TRANSLATE_NOOP("PortLock",
                                                      "Make the port lock folder as root (%1), then run the update "
                                                      "again."),
                                    {install})
                           : Phrase(kContext,
                                    QT_TRANSLATE_NOOP("PortLock",
                                                      "Make the folder %1 that TALVO_LOCK_DIR names, or unset "
                                                      "TALVO_LOCK_DIR, then run the update again."),
                                    {Quoted(folder)});
        break;
    case DeviceLock::FileProblem::FolderClosed: {
        struct stat st = {};
        gid_t gid = 0;
        // If the folder cannot be examined, the package's group stands in for its real one; if
        // that group is unknown too, the remedy stays empty.
        const bool seen = ::stat(QFile::encodeName(folder).constData(), &st) == 0;
        if (seen)
            gid = st.st_gid;
        else if (!GroupId(BuiltInGroup(), &gid))
            break;
        const QString group = GroupName(gid);
        // The order of these cases matters. Joining the group helps only if the group has read,
        // write and search: mode 3770 passes, 0750 does not. Next comes what the process has now,
        // then what the account gets at its next login, and only then the advice to add the user.
        if (seen && (st.st_mode & S_IRWXG) != S_IRWXG) {
            // Its group may not use it either: the folder is not as the
            // package makes it.
            m_remedy = builtIn ? Phrase(kContext,
                                        QT_TRANSLATE_NOOP("PortLock",
                                                          "Give the port lock folder back its owner and mode as root "
                                                          "(%1), then run the update again."),
                                        {install})
                               : Phrase(kContext,
                                        QT_TRANSLATE_NOOP("PortLock",
                                                          "Let %1 write to the folder %2 that TALVO_LOCK_DIR names, or "
                                                          "unset TALVO_LOCK_DIR, then run the update "
                                                          "again."),
                                        {who, Quoted(folder)});
        } else if (ProcessHasGroup(gid)) {
            m_remedy = Phrase(); // a member already: nothing a person adds
        } else if (AccountHasGroup(user, gid)) {
            m_remedy = Phrase(kContext,
                              QT_TRANSLATE_NOOP("PortLock",
                                                "Log in again (%1 was added to group %2 after this session began), "
                                                "then run the update again."),
                              {who, group});
        } else if (!user.name.isEmpty()) {
            m_remedy = Phrase(
                kContext, QT_TRANSLATE_NOOP("PortLock", "Add %1 to group %2 (sudo adduser %3 %4) and log in again."),
                {who, group, Quoted(user.name), Quoted(group)});
        } else {
            m_remedy =
                Phrase(kContext, QT_TRANSLATE_NOOP("PortLock", "Add %1 to group %2 and log in again."), {who, group});
        }
        break;
    }
    case DeviceLock::FileProblem::NotAFile: {
        struct stat st = {};
        // lstat does not follow links, so a symbolic link to a directory counts as a link and gets
        // a plain rm.
        const bool folderThere =
            ::lstat(QFile::encodeName(file).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        // The option carries its own trailing space: a directory gives sudo rm -r FILE, anything
        // else sudo rm FILE.
        m_remedy = Phrase(kContext,
                          QT_TRANSLATE_NOOP("PortLock", "Remove %1 as root (sudo rm %2%1), then run the update again."),
                          {Quoted(file), folderThere ? QStringLiteral("-r ") : QString()});
        break;
    }
    case DeviceLock::FileProblem::FileClosed:
        // The condition matters: with the file removed under a running update, another program
        // could make and lock a new one of the same name.
        m_remedy = Phrase(kContext,
                          QT_TRANSLATE_NOOP("PortLock",
                                            "Remove %1 as root (sudo rm %1) while no update runs on this port, "
                                            "then run the update again."),
                          {Quoted(file)});
        break;
    // The problem is reported without a remedy.
    case DeviceLock::FileProblem::None:
    case DeviceLock::FileProblem::Other: break;
    }
}

// One writer per device across processes: the lock on a node is exclusive
// between open files (two in one process conflict as two processes do), is
// given back with Unlock or the object, and tells a node it cannot open. A
// holder marked as a download is told from one holding it for an exchange.
// A lock file (a port's) is shared by the folder's users and stays when let
// go, and nothing but a plain file at its path is ever locked.
#include "usb/DeviceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class DeviceLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        node = dir.filePath(QStringLiteral("hidraw0"));
        QFile file(node);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QTemporaryDir dir;
    QString node;
};

TEST_F(DeviceLockTest, OneHolderAtATime)
{
    DeviceLock first, second;
    EXPECT_EQ(first.TryLock(node), DeviceLock::Result::Locked);
    EXPECT_EQ(second.TryLock(node), DeviceLock::Result::InUse);
    EXPECT_FALSE(second.IsLocked());
    first.Unlock();
    EXPECT_EQ(second.TryLock(node), DeviceLock::Result::Locked);
    {
        DeviceLock third;
        EXPECT_EQ(third.TryLock(node), DeviceLock::Result::InUse);
    }
    second.Unlock();
    {
        DeviceLock fourth;
        EXPECT_EQ(fourth.TryLock(node), DeviceLock::Result::Locked);
    }
    // Given back with the object.
    EXPECT_EQ(first.TryLock(node), DeviceLock::Result::Locked);
}

TEST_F(DeviceLockTest, AnotherProcessIsToldBusy)
{
    DeviceLock held;
    ASSERT_EQ(held.TryLock(node), DeviceLock::Result::Locked);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DeviceLock other;
        _exit(other.TryLock(node) == DeviceLock::Result::InUse ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Readers share; a writer excludes them and they exclude a writer.
TEST_F(DeviceLockTest, ReadersShareAndWritersExclude)
{
    DeviceLock reader1, reader2, writer;
    EXPECT_EQ(reader1.TryLock(node, DeviceLock::Mode::Shared), DeviceLock::Result::Locked);
    EXPECT_EQ(reader2.TryLock(node, DeviceLock::Mode::Shared), DeviceLock::Result::Locked);
    EXPECT_EQ(writer.TryLock(node), DeviceLock::Result::InUse);
    reader1.Unlock();
    reader2.Unlock();
    EXPECT_EQ(writer.TryLock(node), DeviceLock::Result::Locked);
    EXPECT_EQ(reader1.TryLock(node, DeviceLock::Mode::Shared), DeviceLock::Result::InUse);
}

// Who finds the node held learns whether a download holds it (its mark) or
// another program's exchange; the mark goes with the lock, and a holder
// never sees its own.
TEST_F(DeviceLockTest, DownloadsMarkTheirHold)
{
    DeviceLock download, reader;
    ASSERT_EQ(download.TryLock(node), DeviceLock::Result::Locked);
    EXPECT_EQ(reader.TryLock(node), DeviceLock::Result::InUse);
    ASSERT_TRUE(download.MarkWriting());
    EXPECT_FALSE(download.MarkedByAnother());
    EXPECT_TRUE(reader.MarkedByAnother());
    EXPECT_EQ(reader.TryLock(node), DeviceLock::Result::Busy);

    // Another process sees the mark as this one does.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DeviceLock other;
        _exit(other.TryLock(node) == DeviceLock::Result::Busy ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    download.Unlock();
    EXPECT_FALSE(reader.MarkedByAnother());
    EXPECT_EQ(reader.TryLock(node), DeviceLock::Result::Locked);
    // Held for an exchange, unmarked: the mark needs the lock.
    reader.Unlock();
    EXPECT_FALSE(download.MarkWriting());
}

TEST_F(DeviceLockTest, MissingNodeIsUnavailable)
{
    DeviceLock lock;
    EXPECT_EQ(lock.TryLock(dir.filePath(QStringLiteral("hidraw9"))), DeviceLock::Result::Unavailable);
    EXPECT_FALSE(lock.IsLocked());
}

// A lock file is shared: made 0660 with the folder's group, and left where
// it is when let go, so that the next taker locks the same file. Another
// taker is busy while it is held.
TEST_F(DeviceLockTest, LockFileIsSharedAndStaysForTheNext)
{
    const QString file = dir.filePath(QStringLiteral("port.lock"));
    DeviceLock first, second;
    ASSERT_EQ(first.LockFile(dir.path(), QStringLiteral("port.lock")), DeviceLock::Result::Locked);
    struct stat st = {}, folder = {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    ASSERT_EQ(::stat(QFile::encodeName(dir.path()).constData(), &folder), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(st.st_gid, folder.st_gid);
    EXPECT_EQ(second.LockFile(dir.path(), QStringLiteral("port.lock")), DeviceLock::Result::Busy);
    EXPECT_TRUE(second.Problem().isEmpty()) << "held by another program: busy, no problem";
    first.Unlock();
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(second.LockFile(dir.path(), QStringLiteral("port.lock")), DeviceLock::Result::Locked);
    struct stat again = {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &again), 0);
    EXPECT_EQ(again.st_ino, st.st_ino) << "the same file, not one made anew";
    EXPECT_EQ(first.LockFile(dir.path(), QStringLiteral("port.lock")), DeviceLock::Result::Busy);
    {
        DeviceLock gone;
        EXPECT_EQ(gone.LockFile(dir.filePath(QStringLiteral("missing")), QStringLiteral("port.lock")),
                  DeviceLock::Result::Unavailable);
        EXPECT_EQ(gone.Trouble(), DeviceLock::FileProblem::FolderMissing);
        EXPECT_TRUE(gone.Problem().contains(QStringLiteral("does not exist"))) << gone.Problem().toStdString();
    }
}

// What may be at a port's lock file path, and who may be there. Lock files
// are shared by the folder's users: one another user made, held or left
// behind by a program that died, is locked by the next taker (busy while it
// is held). Anything but a plain file is refused (never followed, never
// locked, left as it is) and described, and so is a folder or a file the
// taker may not use. Rows marked asRoot act as another user (nobody, uid
// 65534, in the folder's group or not): they need root and are skipped
// without it.
constexpr uid_t kNobody = 65534;
// The lock folder's group in the rows that use one (no name needed).
constexpr gid_t kLockGroup = 4242;

// What a row holds while the caller tries: nobody's process, or a lock of
// the test's own.
struct Held
{
    pid_t nobody = -1;
    DeviceLock lock;
};

struct LockPath
{
    const char *name;
    bool asRoot;
    // The folder's mode (a temporary folder of the test's own, group
    // kLockGroup where the row acts as nobody).
    mode_t folderMode;
    // Makes what is at PATH (the lock file's path); ELSEWHERE is a folder
    // outside the lock folder. What it holds meanwhile goes into HELD.
    std::function<void(const QString &path, const QString &elsewhere, struct Held &held)> make;
    // LockFile called as nobody (in the folder's group or not), not as the
    // test's user.
    enum class Caller { Test, NobodyInGroup, NobodyOutside } caller;
    DeviceLock::Result want;
    DeviceLock::FileProblem trouble;
    const char *says; // in Problem(); "" for none
};

void PrintTo(const LockPath &row, std::ostream *os)
{
    *os << row.name;
}

// In a child process as nobody, in group kLockGroup or in none: BODY's exit
// status, or 99 when the child could not become nobody. Only system calls
// in BODY (a child of a process with threads).
pid_t ForkAsNobody(bool inGroup, const std::function<int()> &body)
{
    const pid_t child = fork();
    if (child == 0) {
        const gid_t groups[] = {kLockGroup};
        if (::setgroups(inGroup ? 1 : 0, groups) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
            _exit(99);
        _exit(body());
    }
    return child;
}

// Nobody, in the folder's group, takes the lock file at PATH as a download
// does, and holds it until killed (or dies at once when KILLED: a download
// killed with SIGKILL, its file left behind).
void NobodyTakes(const QString &path, Held &held, bool killed)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const QString folder = QFileInfo(path).path(), name = QFileInfo(path).fileName();
    held.nobody = ForkAsNobody(true, [&] {
        DeviceLock lock;
        if (lock.LockFile(folder, name) != DeviceLock::Result::Locked)
            return 1;
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1)
            return 1;
        for (;;)
            ::pause();
    });
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "nobody could not take " << path.toStdString();
    ::close(ready[0]);
    if (killed) {
        ::kill(held.nobody, SIGKILL);
        ::waitpid(held.nobody, nullptr, 0);
        held.nobody = -1;
    }
}

// What is at PATH, to tell that it was left as it was.
std::string Stat(const QString &path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return "nothing";
    return std::to_string(st.st_ino) + " mode " + std::to_string(st.st_mode) + " uid " + std::to_string(st.st_uid) +
           " size " + std::to_string(st.st_size);
}

class LockPathTest : public ::testing::TestWithParam<LockPath>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(top.isValid());
        // Nobody may pass through to the lock folder; its own mode decides.
        ASSERT_EQ(::chmod(QFile::encodeName(top.path()).constData(), 0711), 0);
        folder = top.path() + QStringLiteral("/locks");
        elsewhere = top.path() + QStringLiteral("/elsewhere");
        ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(elsewhere));
        if (GetParam().asRoot)
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, kLockGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), GetParam().folderMode), 0);
        path = folder + QStringLiteral("/talvo-qz7.usb-1-1.lock");
    }
    void TearDown() override
    {
        if (held.nobody > 0) {
            ::kill(held.nobody, SIGKILL);
            ::waitpid(held.nobody, nullptr, 0);
        }
    }
    QTemporaryDir top;
    QString folder, elsewhere, path;
    Held held;
};

TEST_P(LockPathTest, OnlyAPlainFileIsLockedAndOneLeftBehindBlocksNoOne)
{
    const LockPath &row = GetParam();
    if (row.asRoot && ::geteuid() != 0)
        GTEST_SKIP() << "acts as another user (nobody): needs root, and this test runs as uid " << ::geteuid();
    row.make(path, elsewhere, held);
    const std::string before = Stat(path);
    const auto entries = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot;
    const QStringList elsewhereBefore = QDir(elsewhere).entryList(entries);

    DeviceLock lock;
    DeviceLock::Result result = DeviceLock::Result::Unavailable;
    DeviceLock::FileProblem trouble = DeviceLock::FileProblem::None;
    QString problem;
    if (row.caller != LockPath::Caller::Test) {
        // The result, the trouble and the problem, through a pipe.
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t child = ForkAsNobody(row.caller == LockPath::Caller::NobodyInGroup, [&] {
            DeviceLock theirs;
            const DeviceLock::Result got = theirs.LockFile(folder, QFileInfo(path).fileName());
            const QByteArray said = QByteArray::number(int(got)) + ' ' + QByteArray::number(int(theirs.Trouble())) +
                                    ' ' + theirs.Problem().toUtf8();
            return ::write(out[1], said.constData(), size_t(said.size())) == said.size() ? 0 : 1;
        });
        ::close(out[1]);
        QByteArray said;
        char buffer[512];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, n);
        ::close(out[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        const QList<QByteArray> words = said.split(' ');
        ASSERT_GE(words.size(), 2);
        result = DeviceLock::Result(words[0].toInt());
        trouble = DeviceLock::FileProblem(words[1].toInt());
        problem = QString::fromUtf8(said.mid(words[0].size() + words[1].size() + 2));
    } else {
        result = lock.LockFile(folder, QFileInfo(path).fileName());
        trouble = lock.Trouble();
        problem = lock.Problem();
    }
    EXPECT_EQ(int(result), int(row.want)) << problem.toStdString();
    EXPECT_EQ(int(trouble), int(row.trouble)) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QLatin1String(row.says))) << problem.toStdString();
    EXPECT_EQ(problem.isEmpty(), !*row.says) << problem.toStdString();
    EXPECT_EQ(QDir(elsewhere).entryList(entries), elsewhereBefore)
        << "something was made where a link points";

    if (row.want != DeviceLock::Result::Locked) {
        EXPECT_FALSE(lock.IsLocked());
        EXPECT_EQ(Stat(path), before) << "what is at the path was changed";
        return;
    }
    // A plain file the folder's group may open, left for the next taker.
    struct stat st = {}, dirStat = {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &dirStat), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    if (st.st_uid == ::geteuid() && row.caller == LockPath::Caller::Test) {
        EXPECT_EQ(st.st_mode & 07777, 0660u);
        EXPECT_EQ(st.st_gid, dirStat.st_gid);
    }
    lock.Close();
    EXPECT_TRUE(QFileInfo::exists(path));
}

void Touch(const QString &path, mode_t mode)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, mode);
    ASSERT_GE(fd, 0) << path.toStdString();
    ::fchmod(fd, mode);
    ::close(fd);
}

void Symlink(const QString &target, const QString &at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}

using R = DeviceLock::Result;
using T = DeviceLock::FileProblem;
using C = LockPath::Caller;
INSTANTIATE_TEST_SUITE_P(
    DeviceLock, LockPathTest,
    ::testing::Values(
        // The package's folder: root and one group, setgid and sticky. A
        // member's download holds the port: busy for the next, naming no one.
        LockPath{"anotherMembersFileHeld", true, 03770,
                 [](const QString &p, const QString &, Held &h) { NobodyTakes(p, h, false); }, C::Test, R::Busy,
                 T::None, ""},
        // Its download was killed: the file stays, nobody holds it, and the
        // next one locks it.
        LockPath{"anotherMembersFileLeftBehind", true, 03770,
                 [](const QString &p, const QString &, Held &h) { NobodyTakes(p, h, true); }, C::Test, R::Locked,
                 T::None, ""},
        // And the other way round: a member locks what root's killed
        // download left.
        LockPath{"rootsFileLeftBehindForAMember", true, 03770,
                 [](const QString &p, const QString &, Held &h) {
                     ASSERT_EQ(h.lock.LockFile(QFileInfo(p).path(), QFileInfo(p).fileName()), R::Locked);
                     h.lock.Close();
                 },
                 C::NobodyInGroup, R::Locked, T::None, ""},
        LockPath{"aMemberWhileRootHoldsIt", true, 03770,
                 [](const QString &p, const QString &, Held &h) {
                     ASSERT_EQ(h.lock.LockFile(QFileInfo(p).path(), QFileInfo(p).fileName()), R::Locked);
                 },
                 C::NobodyInGroup, R::Busy, T::None, ""},
        // Outside the group: neither make, nor hold, nor look.
        LockPath{"nobodyOutsideTheGroup", true, 03770, [](const QString &, const QString &, Held &) {}, C::NobodyOutside,
                 R::Unavailable, T::FolderClosed, "cannot be opened: Permission denied"},
        LockPath{"nobodyOutsideTheGroupWithAFileThere", true, 03770,
                 [](const QString &p, const QString &, Held &h) {
                     ASSERT_EQ(h.lock.LockFile(QFileInfo(p).path(), QFileInfo(p).fileName()), R::Locked);
                     h.lock.Close();
                 },
                 C::NobodyOutside, R::Unavailable, T::FolderClosed, "cannot be opened: Permission denied"},
        // A file closed to the group (as an earlier version made them):
        // told, with its owner, never taken.
        LockPath{"aFileClosedToTheGroup", true, 03770,
                 [](const QString &p, const QString &, Held &) { Touch(p, 0600); }, C::NobodyInGroup, R::Unavailable,
                 T::FileClosed, "belongs to user root (uid 0) and may not be opened by user nobody (uid 65534)"},
        LockPath{"aFolder", false, 0700,
                 [](const QString &p, const QString &, Held &) { ASSERT_TRUE(QDir().mkdir(p)); }, C::Test,
                 R::Unavailable, T::NotAFile, "is a folder, not a lock file"},
        LockPath{"aFifo", false, 0700,
                 [](const QString &p, const QString &, Held &) {
                     ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0);
                 },
                 C::Test, R::Unavailable, T::NotAFile, "is a FIFO, not a lock file"},
        LockPath{"aSymlinkToAFile", false, 0700,
                 [](const QString &p, const QString &elsewhere, Held &) {
                     Touch(elsewhere + QStringLiteral("/file"), 0600);
                     Symlink(elsewhere + QStringLiteral("/file"), p);
                 },
                 C::Test, R::Unavailable, T::NotAFile, "is a symbolic link, not a lock file"},
        LockPath{"aDanglingSymlink", false, 0700,
                 [](const QString &p, const QString &elsewhere, Held &) {
                     Symlink(elsewhere + QStringLiteral("/made"), p);
                 },
                 C::Test, R::Unavailable, T::NotAFile, "is a symbolic link, not a lock file"},
        // The caller's own file left by an earlier version (0644): taken,
        // and opened to the folder's group.
        LockPath{"ownFileFromBefore", false, 0700,
                 [](const QString &p, const QString &, Held &) { Touch(p, 0644); }, C::Test, R::Locked, T::None, ""}),
    [](const ::testing::TestParamInfo<LockPath> &info) { return std::string(info.param.name); });

} // namespace

// The port lock where its users run the program: the computer's own folder
// (/run/talvo-qz7), missing on a computer where the program was built from
// source, made by the package, or not as the package makes it; root, a
// member of its group, a user outside it, and one added to the group since
// logging in. Each row runs in a child process of its own, in a mount
// namespace of its own with an empty /run (and, where the row says, a group
// database of its own): the computer's folder is never touched. Needs root
// (to make the namespace and to act as nobody); skipped without it.
#include "usb/PortLock.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;
const char *const kFolder = "/run/talvo-qz7";
const char *const kLocation = "usb-0000:00:14.0-1/input0";
const char *const kFile = "/run/talvo-qz7/talvo-qz7.usb-0000_00_14.0-1_input0.lock";

gid_t LockGroup()
{
    const struct group *g = ::getgrnam("plugdev");
    return g ? g->gr_gid : gid_t(-1);
}

// The folder as the package's tmpfiles line makes it.
bool MakeAsPackage()
{
    return ::mkdir(kFolder, 0700) == 0 && ::chown(kFolder, 0, LockGroup()) == 0 && ::chmod(kFolder, 03770) == 0;
}

struct Row
{
    const char *name;
    // What /run holds before (in the row's namespace); false when it
    // cannot be made.
    std::function<bool()> before;
    enum class Who { Root, Member, Outsider } who;
    // The group database lists nobody in plugdev (added since logging in).
    bool addedSinceLogin;
    const char *result; // "locked", "busy", "unavailable"
    const char *problem; // in Problem(); "" for none
    const char *remedy;  // Remedy(), exactly
    const char *folder;  // what the folder is afterwards: "MODE UID GID", or "" to skip
};

void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name;
}

// The row in a child process; its findings as one line through a pipe:
// "RESULT\tPROBLEM\tREMEDY\tFOLDER". Only what a child of a process with
// threads may do until it has become the row's user.
QList<QByteArray> RunRow(const Row &row, const QString &groupFile)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        ::close(out[0]);
        const auto fail = [&](const char *what) {
            (void)!::write(out[1], what, std::strlen(what));
            _exit(1);
        };
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0)
            fail("namespace");
        if (row.addedSinceLogin &&
            ::mount(QFile::encodeName(groupFile).constData(), "/etc/group", nullptr, MS_BIND, nullptr) != 0)
            fail("group file");
        if (!row.before())
            fail("before");
        if (row.who != Row::Who::Root) {
            const gid_t groups[] = {LockGroup()};
            if (::setgroups(row.who == Row::Who::Member ? 1 : 0, groups) != 0 ||
                ::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0)
                fail("user");
        }
        ::unsetenv("TALVO_LOCK_DIR");
        PortLock lock;
        const DeviceLock::Result result = lock.Take(QString::fromLatin1(kLocation));
        const char *name = result == DeviceLock::Result::Locked ? "locked"
                           : result == DeviceLock::Result::Busy ? "busy"
                                                                : "unavailable";
        struct stat st = {};
        QByteArray folder = "none";
        if (::stat(kFolder, &st) == 0)
            folder = QByteArray::number(st.st_mode & 07777, 8) + ' ' + QByteArray::number(st.st_uid) + ' ' +
                     QByteArray::number(st.st_gid);
        const QByteArray line = QByteArray(name) + '\t' + lock.Problem().toUtf8() + '\t' + lock.Remedy().toUtf8() +
                                '\t' + folder;
        _exit(::write(out[1], line.constData(), size_t(line.size())) == line.size() ? 0 : 1);
    }
    ::close(out[1]);
    QByteArray said;
    char buffer[1024];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {said};
    return said.split('\t');
}

class PortLockTest : public ::testing::TestWithParam<Row>
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "makes mount namespaces and acts as nobody: needs root, and this test runs as uid "
                         << ::geteuid();
        if (LockGroup() == gid_t(-1))
            GTEST_SKIP() << "this computer has no group plugdev";
        // The group database as it is, with nobody added to plugdev.
        ASSERT_TRUE(dir.isValid());
        groupFile = dir.filePath(QStringLiteral("group"));
        QFile in(QStringLiteral("/etc/group")), out(groupFile);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        for (QByteArray line : in.readAll().split('\n')) {
            if (line.startsWith("plugdev:"))
                line += line.endsWith(':') ? "nobody" : ",nobody";
            if (!line.isEmpty())
                out.write(line + '\n');
        }
        out.close();
        ::chmod(QFile::encodeName(groupFile).constData(), 0644);
    }
    QTemporaryDir dir;
    QString groupFile;
};

TEST_P(PortLockTest, TellsWhatStandsInTheWayAndTheOneCommandThatRemovesIt)
{
    const Row &row = GetParam();
    const QList<QByteArray> said = RunRow(row, groupFile);
    ASSERT_EQ(said.size(), 4) << "the row's child failed: " << (said.isEmpty() ? "" : said[0].toStdString());
    EXPECT_EQ(said[0], row.result) << said[1].toStdString();
    EXPECT_TRUE(said[1].contains(row.problem)) << said[1].toStdString();
    EXPECT_EQ(said[1].isEmpty(), !*row.problem) << said[1].toStdString();
    EXPECT_EQ(QString::fromUtf8(said[2]), QString::fromUtf8(row.remedy));
    if (*row.folder)
        EXPECT_EQ(said[3], QByteArray(row.folder).replace("GID", QByteArray::number(LockGroup())));
}

const char *const kMakeFolder = "Make the port lock folder as root (sudo install -d -o root -g plugdev -m 3770 "
                                "/run/talvo-qz7), then run the update again.";

using W = Row::Who;
INSTANTIATE_TEST_SUITE_P(
    PortLock, PortLockTest,
    ::testing::Values(
        // Built from source, run as root: the folder is made as the
        // package makes it, and the port is locked.
        Row{"rootMakesTheMissingFolder", [] { return true; }, W::Root, false, "locked", "", "", "3770 0 GID"},
        // Anyone else is told the command that makes it.
        Row{"memberFindsNoFolder", [] { return true; }, W::Member, false, "unavailable",
            "the folder /run/talvo-qz7 does not exist", kMakeFolder, "none"},
        Row{"memberInThePackagesFolder", MakeAsPackage, W::Member, false, "locked", "", "", "3770 0 GID"},
        Row{"outsiderInThePackagesFolder", MakeAsPackage, W::Outsider, false, "unavailable",
            "the folder /run/talvo-qz7 cannot be opened: Permission denied",
            "Add nobody to group plugdev (sudo adduser nobody plugdev) and log in again.", "3770 0 GID"},
        Row{"outsiderAddedSinceLoggingIn", MakeAsPackage, W::Outsider, true, "unavailable",
            "the folder /run/talvo-qz7 cannot be opened: Permission denied",
            "Log in again (nobody was added to group plugdev after this session began), then run the update "
            "again.",
            "3770 0 GID"},
        Row{"folderNotAsThePackageMakesIt", [] { return ::mkdir(kFolder, 0700) == 0; }, W::Member, false,
            "unavailable", "the folder /run/talvo-qz7 cannot be opened: Permission denied",
            "Give the port lock folder back its owner and mode as root (sudo install -d -o root -g plugdev -m 3770 "
            "/run/talvo-qz7), then run the update again.",
            "700 0 0"},
        Row{"aSymbolicLinkAtTheFile",
            [] { return MakeAsPackage() && ::symlink("/etc/passwd", kFile) == 0; }, W::Root, false, "unavailable",
            "/run/talvo-qz7/talvo-qz7.usb-0000_00_14.0-1_input0.lock is a symbolic link, not a lock file",
            "Remove /run/talvo-qz7/talvo-qz7.usb-0000_00_14.0-1_input0.lock as root (sudo rm "
            "/run/talvo-qz7/talvo-qz7.usb-0000_00_14.0-1_input0.lock), then run the update again.",
            "3770 0 GID"}),
    [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

} // namespace

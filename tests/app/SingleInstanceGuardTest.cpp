// The single-instance guard between real processes (instance_probe), and its
// lock directory within one process, including the directories it must not
// trust.
#include "app/SingleInstanceGuard.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QLoggingCategory>
#include <gtest/gtest.h>
#include <cctype>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

// Readable failure messages for QString values.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The same name instance_probe gives its guard, so guards made in this process and the lock file
// paths built here match those of the probes.
const QString kName = QStringLiteral("TalvoFirmwareUpdateAppInstance");
// Generous bound for a probe to start or to answer; only reached on failure.
constexpr int kPatienceMs = 15000;

// One instance_probe process and the lines it has written.
class Probe
{
public:
    // Probes given the same DIR compete for one lock there, apart from any real instance of the
    // user's. Standard error is passed through to the test's own, so that Qt's messages do not mix
    // with the lines read here.
    Probe(const QString &dir, const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TALVO_INSTANCE_DIR"), dir);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(INSTANCE_PROBE), args);
    }
    ~Probe()
    {
        // Reached with a live process when a failed assertion leaves a test early; a probe left
        // running would keep its lock.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kPatienceMs);
        }
    }

    // The first line starting with PREFIX, waiting for it; empty if none came.
    QString WaitForLine(const QString &prefix, int timeoutMs = kPatienceMs)
    {
        // Output is gathered in m_output and searched from its start on each call, so asking twice
        // for the same prefix returns the same line, not the next one.
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            m_output += QString::fromLocal8Bit(m_process.readAllStandardOutput());
            const QStringList lines = m_output.split(u'\n');
            // The last element of the split is whatever follows the final newline, perhaps half a
            // line, so it is left out: "FIRST a\nACT" offers only "FIRST a".
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
                if (lines[i].startsWith(prefix))
                    return lines[i];
            }
            // Checked after the search, so a line that has already arrived is found even when the
            // time is up.
            if (deadline.hasExpired())
                return {};
            // At least 1 ms, as a negative time would mean waiting without limit. A wait that
            // merely times out goes round again; only a process that has ended leads to the last
            // look below.
            if (!m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))
                && m_process.state() == QProcess::NotRunning) {
                // Output may have come in between the read above and the end of the process.
                // Nothing can complete a partial line any more, so here the last element counts
                // too.
                m_output += QString::fromLocal8Bit(m_process.readAllStandardOutput());
                const QStringList rest = m_output.split(u'\n');
                for (const QString &line : rest) {
                    if (line.startsWith(prefix))
                        return line;
                }
                return {};
            }
        }
    }

    // The whole output once the process has ended, and whether it ended with
    // exit code 0.
    bool Finish(int timeoutMs = kPatienceMs)
    {
        // waitForFinished() says false for a process that has already ended.
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs))
            return false;
        // From here m_output holds all the probe wrote. After a timeout the function has already
        // returned false, with the process still running and left to the destructor.
        m_output += QString::fromLocal8Bit(m_process.readAllStandardOutput());
        // An end by a signal is not a normal exit, so this is false after Kill(). The tests then
        // call Finish() only to wait for the process to be gone.
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    QString Output() const { return m_output; }
    QString Status() const
    {
        // The output is inserted last, because a "%1" inside it would otherwise be taken for a
        // place that a later arg() fills.
        return QStringLiteral("state %1 status %2 code %3 error %4 output [%5]")
            .arg(m_process.state()).arg(m_process.exitStatus()).arg(m_process.exitCode())
            .arg(m_process.error()).arg(m_output);
    }

    // Ends the probe the clean way (its input closes) or by SIGKILL.
    void EndCleanly() { m_process.closeWriteChannel(); }
    // SIGKILL gives the probe no chance to clean up, so its lock file stays behind as after a
    // crash. Call Finish() afterwards, as this does not wait.
    void Kill() { m_process.kill(); }
    // For signals QProcess has no call for, such as SIGSTOP and SIGCONT.
    void Signal(int signal) { ::kill(pid_t(m_process.processId()), signal); }

private:
    QProcess m_process;
    QString m_output;
};

// gtest makes a new fixture for each test, so each gets an empty directory and no lock carries
// over from one test to the next.
class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Dir() const { return m_dir.path(); }
    QString LockFile() const { return Dir() + u'/' + kName + QStringLiteral(".lock"); }

    QTemporaryDir m_dir;
};

TEST_F(SingleInstanceTest, OfTwoStartedAtOnceExactlyOneRuns)
{
    // The rounds share one directory on purpose: what one round leaves behind is what the next has
    // to cope with.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Both construct their guard at the same moment, a little ahead.
        const QString at = QString::number(QDateTime::currentMSecsSinceEpoch() + 250);
        Probe a(Dir(), {QStringLiteral("--start-at"), at});
        Probe b(Dir(), {QStringLiteral("--start-at"), at});
        // The probe that loses prints no FIRST line but ends soon, and WaitForLine returns when
        // the process is gone, so normally neither call uses up its 3 seconds.
        const QString lineA = a.WaitForLine(QStringLiteral("FIRST"), 3000);
        const QString lineB = b.WaitForLine(QStringLiteral("FIRST"), 3000);
        // Compares two booleans: the assertion fails both when the two probes ran and when neither
        // did.
        ASSERT_NE(lineA.isEmpty(), lineB.isEmpty()) << "A:" << qPrintable(a.Output())
                                                     << " B:" << qPrintable(b.Output());
        Probe &first = lineA.isEmpty() ? b : a;
        Probe &second = lineA.isEmpty() ? a : b;
        EXPECT_TRUE(second.Finish()) << qPrintable(second.Status());
        // The digit is left open, since the winner may not have a window to bring forward yet when
        // it is asked.
        EXPECT_TRUE(second.Output().startsWith(QStringLiteral("SECOND activated="))) << qPrintable(second.Output());
        EXPECT_FALSE(second.Output().contains(QStringLiteral("FIRST")));

        // Alternate a clean end with a crash: either way the next round starts afresh.
        if (round % 2 == 0) {
            first.EndCleanly();
            EXPECT_TRUE(first.Finish());
            // Even rounds, from 0 on, end with the lock removed. Odd ones leave it in place, so
            // round 2 has to take over the lock of the process killed in round 1.
            EXPECT_FALSE(QFile::exists(LockFile()));
        } else {
            first.Kill();
            first.Finish();
            EXPECT_TRUE(QFile::exists(LockFile()));
        }
    }
}

TEST_F(SingleInstanceTest, ASecondStartBringsTheFirstInstancesWindowForward)
{
    struct Case {
        const char *what;
        QStringList firstArgs;
        QString firstLine;
        QString activatedLine; // empty: none expected
        QString secondLine;
    };
    const Case cases[] = {
        {"minimised registered window", {QStringLiteral("--minimized")},
         QStringLiteral("FIRST window=agreement minimized=1"),
         QStringLiteral("ACTIVATED agreement minimized=0 visible=1"), QStringLiteral("SECOND activated=1")},
        {"registered window destroyed, another modal window showing", {QStringLiteral("--replace")},
         QStringLiteral("FIRST window=main minimized=0"),
         QStringLiteral("ACTIVATED main minimized=0 visible=1"), QStringLiteral("SECOND activated=1")},
        {"no window yet", {QStringLiteral("--no-window")},
         QStringLiteral("FIRST window=none minimized=0"), QString(), QStringLiteral("SECOND activated=0")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Probe first(Dir(), c.firstArgs);
        // The second probe may start only after this line; started earlier, it could win the lock
        // and become the first instance itself.
        ASSERT_EQ(first.WaitForLine(QStringLiteral("FIRST")), c.firstLine) << qPrintable(first.Output());

        Probe second(Dir(), {});
        EXPECT_TRUE(second.Finish());
        EXPECT_EQ(second.Output().trimmed(), c.secondLine);

        // The first instance reports in its own process, perhaps after the second has ended, so
        // the line has to be waited for.
        if (!c.activatedLine.isEmpty()) {
            EXPECT_EQ(first.WaitForLine(QStringLiteral("ACTIVATED")), c.activatedLine);
        }
        first.EndCleanly();
        EXPECT_TRUE(first.Finish());
        // Counted once the first has ended, when no more output can come: a single start must
        // bring the window forward exactly once, and not at all if there is none.
        EXPECT_EQ(first.Output().count(QStringLiteral("ACTIVATED")), c.activatedLine.isEmpty() ? 0 : 1);
    }
}

TEST_F(SingleInstanceTest, ACrashedFirstInstanceDoesNotBlockLaterStarts)
{
    {
        Probe crashed(Dir(), {});
        ASSERT_FALSE(crashed.WaitForLine(QStringLiteral("FIRST")).isEmpty());
        // Finish() returns false after a kill; it is called so that the process is really gone
        // before the lock is examined and the next probe starts.
        crashed.Kill();
        crashed.Finish();
    }
    // The lock and the socket of the dead process are still there.
    ASSERT_TRUE(QFile::exists(LockFile()));

    Probe next(Dir(), {});
    // Printing FIRST shows that the lock was recognised as a dead process's and taken over.
    ASSERT_FALSE(next.WaitForLine(QStringLiteral("FIRST")).isEmpty()) << qPrintable(next.Output());
    // The new first instance answers on a socket of its own.
    Probe later(Dir(), {});
    EXPECT_TRUE(later.Finish());
    // Being activated shows more than the lock does: the socket file left by the dead process did
    // not keep the new instance from listening.
    EXPECT_EQ(later.Output().trimmed(), QStringLiteral("SECOND activated=1"));
}

TEST_F(SingleInstanceTest, ASecondStartDoesNotWaitForAFirstInstanceThatDoesNotAnswer)
{
    Probe first(Dir(), {});
    ASSERT_FALSE(first.WaitForLine(QStringLiteral("FIRST")).isEmpty());
    // A stopped process keeps its lock and its socket but can answer nothing, which is how a hung
    // instance looks from outside.
    first.Signal(SIGSTOP);

    // 300 ms in place of the probe's default of 2000.
    Probe second(Dir(), {QStringLiteral("--activate-timeout"), QStringLiteral("300")});
    EXPECT_TRUE(second.Finish());
    EXPECT_EQ(second.Output().trimmed(), QStringLiteral("SECOND activated=0"));

    // It has to run again first: while stopped it would not notice that its input closed, and
    // Finish() would time out.
    first.Signal(SIGCONT);
    first.EndCleanly();
    EXPECT_TRUE(first.Finish());
}

TEST_F(SingleInstanceTest, KeepsItsLockAndSocketPrivateToTheUser)
{
    // Made with mode 0755 so that the 0700 expected below can only come from the guard narrowing
    // it.
    const QString dir = Dir() + QStringLiteral("/instances");
    ASSERT_TRUE(QDir().mkdir(dir));
    ASSERT_TRUE(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                               | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                               | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                               | QFileDevice::ExeOther));
    // Set just around the constructors and then removed, so that it does not reach the tests that
    // run later in this process.
    qputenv("TALVO_INSTANCE_DIR", dir.toLocal8Bit());
    auto first = std::make_unique<SingleInstanceGuard>(kName);
    // The order matters: the guard constructed first takes the lock, and this one finds it taken
    // although both live in one process.
    auto second = std::make_unique<SingleInstanceGuard>(kName);
    qunsetenv("TALVO_INSTANCE_DIR");

    EXPECT_FALSE(first->IsAnotherInstanceRunning());
    EXPECT_TRUE(second->IsAnotherInstanceRunning());
    // The first instance itself has nobody to ask.
    EXPECT_FALSE(first->ActivateFirstInstance(100));

    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
    // The permission bits alone, without the file type that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const QString socket = dir + u'/' + kName + QStringLiteral(".socket");
    ASSERT_EQ(::stat(QFile::encodeName(socket).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // 077 covers the bits of the group and of others. The owner's bits are left open.
    EXPECT_EQ(st.st_mode & 077, 0u);

    // Ending the first instance removes both; a new guard runs as the first.
    second.reset();
    first.reset();
    EXPECT_FALSE(QFile::exists(socket));
    EXPECT_FALSE(QFile::exists(dir + u'/' + kName + QStringLiteral(".lock")));
    // The new guard looks for its directory when it is constructed, so the variable has to be
    // there again.
    qputenv("TALVO_INSTANCE_DIR", dir.toLocal8Bit());
    SingleInstanceGuard again(kName);
    qunsetenv("TALVO_INSTANCE_DIR");
    EXPECT_FALSE(again.IsAnotherInstanceRunning());
}

// What the guard does when the directory it would use in the temporary
// folder, or the lock file in it, cannot be trusted: it uses a private
// directory in the user's cache instead and says so.
struct UntrustedCase {
    // Also the source of the test's name, so two cases must not differ in punctuation alone.
    const char *what;
    bool needsRoot; // making something another user's needs root
    // Puts the untrusted thing at TAKEN ("talvo-<uid>" in the temporary
    // folder); SPARE is a directory of ours for links to point into.
    std::function<bool(const QString &taken, const QString &spare)> prepare;
    bool fallsBack; // false: the directory is used, narrowed to 0700
};

// Without this gtest would print the parameter as raw bytes. It stands beside the struct, in the
// same namespace, so that gtest's lookup finds it.
void PrintTo(const UntrustedCase &c, std::ostream *os)
{
    *os << c.what;
}

// Any user other than the one running the tests would do; the cases that use it run as root only.
constexpr uid_t kNobody = 65534;
// Built from kName, which is initialised first because it stands earlier in this same file.
const QString kLockName = kName + QStringLiteral(".lock");

bool MakeDir(const QString &path, mode_t mode)
{
    const QByteArray p = QFile::encodeName(path);
    // The umask applies to mkdir but not to chmod: with a umask of 022, mkdir alone would turn
    // 0770 into 0750 and the case would test something else.
    return ::mkdir(p.constData(), 0700) == 0 && ::chmod(p.constData(), mode) == 0;
}

bool WriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // A short write counts as failure too, so a case does not run with half a lock file.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A lock file naming a process that no longer runs: a guard that trusted it
// would delete it as stale and take its place.
const QByteArray kDeadLock = "999999999\nTalvoFirmwareUpdateApp\nlocalhost\n";

// Each row gets one thing wrong and leaves the rest as the guard would accept it, so a failure
// points at a single check. The last row is the counterpart, a directory that may be used once it
// is narrowed.
const UntrustedCase kUntrustedCases[] = {
    {"directory of another user", true,
     [](const QString &taken, const QString &) {
         // The mode is the private 0700, so only the owner gives this directory away.
         return MakeDir(taken, 0700) && ::chown(QFile::encodeName(taken).constData(), kNobody, kNobody) == 0;
     },
     true},
    {"directory of ours writable by its group", false,
     [](const QString &taken, const QString &) { return MakeDir(taken, 0770); }, true},
    {"directory of ours writable by everybody, sticky", false,
     [](const QString &taken, const QString &) { return MakeDir(taken, 01777); }, true},
    {"link to a directory of ours", false,
     [](const QString &taken, const QString &spare) { return QFile::link(spare, taken); }, true},
    {"plain file", false,
     [](const QString &taken, const QString &) { return WriteFile(taken, "x"); }, true},
    {"lock file of another user", true,
     [](const QString &taken, const QString &) {
         // The directory passes here and only the file in it does not. Its content names a dead
         // process, which tempts a guard that skips the owner check into deleting it.
         const QString lock = taken + u'/' + kLockName;
         return MakeDir(taken, 0700) && WriteFile(lock, kDeadLock)
             && ::chown(QFile::encodeName(lock).constData(), kNobody, kNobody) == 0;
     },
     true},
    {"lock file that is a link", false,
     [](const QString &taken, const QString &spare) {
         // The target lies in SPARE, so a guard that followed the link would write to or remove a
         // file outside its own directory.
         const QString target = spare + QStringLiteral("/target");
         return MakeDir(taken, 0700) && WriteFile(target, kDeadLock) && QFile::link(target, taken + u'/' + kLockName);
     },
     true},
    {"lock file with a second name", false,
     [](const QString &taken, const QString &spare) {
         // A hard link looks like a plain file of ours, and only its link count tells. Writing
         // through the lock's name would change the target as well.
         const QString target = spare + QStringLiteral("/target");
         return MakeDir(taken, 0700) && WriteFile(target, kDeadLock)
             && ::link(QFile::encodeName(target).constData(), QFile::encodeName(taken + u'/' + kLockName).constData()) == 0;
     },
     true},
    {"directory of ours that others may only read and enter", false,
     [](const QString &taken, const QString &) { return MakeDir(taken, 0755); }, false},
};

// Messages of the guard's logging category.
QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;

void CollectMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Debug messages are left out, so the guard may log details without upsetting the counts. The
    // category may be null, and it is compared as text, not as a pointer.
    if (context.category && QByteArray(context.category) == "app" && type != QtDebugMsg)
        g_messages.append(message);
    // Passed on as well, so the messages still show in the test's output.
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// What an untrusted thing looked like: its type, owner, mode and content.
QString Snapshot(const QString &path)
{
    // lstat describes a link itself, so a link replaced by a file or directory would show. A path
    // below a plain file fails here and reads as "missing", the same before and after.
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    // The mode is printed in octal with the file type: a directory of user 1000 with 0770 gives
    // "uid 1000 mode 40770".
    QString text = QStringLiteral("uid %1 mode %2").arg(st.st_uid).arg(st.st_mode, 0, 8);
    // Opening follows a link, so for a link to a file the content is its target's and a change
    // there shows too. A link to a directory cannot be opened and adds no content.
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            text += QStringLiteral(" content ") + QString::fromLatin1(file.readAll().toHex());
    }
    return text;
}

// Each case runs with its own temporary folder and home inside m_dir, so the guard's real search
// for a directory runs without touching the user's.
class SingleInstanceUntrustedTest : public ::testing::TestWithParam<UntrustedCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char *name : {"TALVO_INSTANCE_DIR", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "TMPDIR", "HOME"}) {
            // An empty optional means the variable was unset, which differs from set but empty,
            // and TearDown puts back whichever it was.
            m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            qunsetenv(name);
        }
        ASSERT_TRUE(QDir().mkdir(m_dir.filePath("tmp")));
        ASSERT_TRUE(QDir().mkdir(m_dir.filePath("home")));
        ASSERT_TRUE(QDir().mkdir(m_dir.filePath("spare")));
        // With the variables above gone, the guard is left with the temporary folder, and the
        // cache directory follows HOME as home/.cache.
        qputenv("TMPDIR", QFile::encodeName(m_dir.filePath("tmp")));
        qputenv("HOME", QFile::encodeName(m_dir.filePath("home")));
        g_messages.clear();
        g_previousHandler = qInstallMessageHandler(CollectMessage);
    }
    void TearDown() override
    {
        qInstallMessageHandler(g_previousHandler);
        g_previousHandler = nullptr;
        for (const auto &[name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

    // Must match the name the guard itself uses in the temporary folder, or the prepared obstacle
    // would not be in its way.
    QString Taken() const { return m_dir.filePath(QStringLiteral("tmp/talvo-%1").arg(::getuid())); }
    QString Spare() const { return m_dir.filePath("spare"); }
    // The directories the guard made in the user's cache.
    QStringList CacheDirs() const
    {
        // Empty also when .cache does not exist, which is the normal result of a case that does
        // not fall back.
        return QDir(m_dir.filePath("home/.cache")).entryList({QStringLiteral("talvo-*")}, QDir::Dirs | QDir::Hidden);
    }

    QTemporaryDir m_dir;
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

TEST_P(SingleInstanceUntrustedTest, UsesAPrivateDirectoryOfItsOwnAndSaysSo)
{
    const UntrustedCase &c = GetParam();
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "only root can make a file or directory another user's (chown)";
    ASSERT_TRUE(c.prepare(Taken(), Spare()));
    // Taken before any guard exists. For a plain file or a dead link target the second half is
    // simply "missing", and it must still be so afterwards.
    const QString before = Snapshot(Taken()) + u'|' + Snapshot(Taken() + u'/' + kLockName);
    const QStringList spareBefore = QDir(Spare()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    auto first = std::make_unique<SingleInstanceGuard>(kName);
    auto second = std::make_unique<SingleInstanceGuard>(kName);
    EXPECT_FALSE(first->IsAnotherInstanceRunning());
    EXPECT_TRUE(second->IsAnotherInstanceRunning()) << "both must choose the same directory";

    if (c.fallsBack) {
        const QStringList cache = CacheDirs();
        // Both guards fell back, yet there is one directory. The rest of its name after "talvo-"
        // is left open.
        ASSERT_EQ(cache.size(), 1) << qPrintable(cache.join(u' '));
        const QString fallback = m_dir.filePath("home/.cache/" + cache[0]);
        EXPECT_TRUE(QFile::exists(fallback + u'/' + kLockName));
        struct stat st;
        // lstat, so that a link to a directory does not pass for a directory.
        ASSERT_EQ(::lstat(QFile::encodeName(fallback).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        // Said at the default level, naming both directories, once per guard.
        ASSERT_EQ(g_messages.size(), 2) << qPrintable(g_messages.join(u'\n'));
        EXPECT_TRUE(g_messages[0].contains(Taken())) << qPrintable(g_messages[0]);
        EXPECT_TRUE(g_messages[0].contains(fallback)) << qPrintable(g_messages[0]);
        // Nothing of the untrusted one was used, changed or removed.
        EXPECT_EQ(Snapshot(Taken()) + u'|' + Snapshot(Taken() + u'/' + kLockName), before);
        // Compares names only; what a link's target in SPARE holds is already covered by the
        // snapshot above, which reads through the lock's name.
        EXPECT_EQ(QDir(Spare()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), spareBefore);
    } else {
        // The 0755 directory is used in place: no fallback, nothing said, and the mode brought
        // down to 0700.
        EXPECT_TRUE(CacheDirs().isEmpty());
        EXPECT_TRUE(g_messages.isEmpty()) << qPrintable(g_messages.join(u'\n'));
        EXPECT_TRUE(QFile::exists(Taken() + u'/' + kLockName));
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(Taken()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }

    // Once the first ends, the next start runs as the first again.
    second.reset();
    first.reset();
    // The fixture's variables are still set, so this guard makes the same choice of directory and
    // would meet any lock left behind.
    SingleInstanceGuard again(kName);
    EXPECT_FALSE(again.IsAnotherInstanceRunning());
}

INSTANTIATE_TEST_SUITE_P(Cases, SingleInstanceUntrustedTest, ::testing::ValuesIn(kUntrustedCases),
                         [](const ::testing::TestParamInfo<UntrustedCase> &info) {
                             std::string name;
                             // gtest accepts only letters, digits and underscores here: "plain
                             // file" becomes "plain_file". The cast is needed because isalnum is
                             // undefined for negative char values.
                             for (const char *p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

} // namespace

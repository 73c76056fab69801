// The single-instance guard between real processes (instance_probe), and its
// lock directory within one process.
#include "app/SingleInstanceGuard.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <csignal>
#include <memory>
#include <ostream>
#include <sys/stat.h>

// Readable failure messages for QString values.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QString kName = QStringLiteral("TalvoFirmwareUpdateAppInstance");
// Generous bound for a probe to start or to answer; only reached on failure.
constexpr int kPatienceMs = 15000;

// One instance_probe process and the lines it has written.
class Probe
{
public:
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
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kPatienceMs);
        }
    }

    // The first line starting with PREFIX, waiting for it; empty if none came.
    QString WaitForLine(const QString &prefix, int timeoutMs = kPatienceMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            m_output += QString::fromLocal8Bit(m_process.readAllStandardOutput());
            const QStringList lines = m_output.split(u'\n');
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
                if (lines[i].startsWith(prefix))
                    return lines[i];
            }
            if (deadline.hasExpired())
                return {};
            if (!m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))
                && m_process.state() == QProcess::NotRunning) {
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
        m_output += QString::fromLocal8Bit(m_process.readAllStandardOutput());
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    QString Output() const { return m_output; }
    QString Status() const
    {
        return QStringLiteral("state %1 status %2 code %3 error %4 output [%5]")
            .arg(m_process.state()).arg(m_process.exitStatus()).arg(m_process.exitCode())
            .arg(m_process.error()).arg(m_output);
    }

    // Ends the probe the clean way (its input closes) or by SIGKILL.
    void EndCleanly() { m_process.closeWriteChannel(); }
    void Kill() { m_process.kill(); }
    void Signal(int signal) { ::kill(pid_t(m_process.processId()), signal); }

private:
    QProcess m_process;
    QString m_output;
};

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
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Both construct their guard at the same moment, a little ahead.
        const QString at = QString::number(QDateTime::currentMSecsSinceEpoch() + 250);
        Probe a(Dir(), {QStringLiteral("--start-at"), at});
        Probe b(Dir(), {QStringLiteral("--start-at"), at});
        const QString lineA = a.WaitForLine(QStringLiteral("FIRST"), 3000);
        const QString lineB = b.WaitForLine(QStringLiteral("FIRST"), 3000);
        ASSERT_NE(lineA.isEmpty(), lineB.isEmpty()) << "A:" << qPrintable(a.Output())
                                                     << " B:" << qPrintable(b.Output());
        Probe &first = lineA.isEmpty() ? b : a;
        Probe &second = lineA.isEmpty() ? a : b;
        EXPECT_TRUE(second.Finish()) << qPrintable(second.Status());
        EXPECT_TRUE(second.Output().startsWith(QStringLiteral("SECOND activated="))) << qPrintable(second.Output());
        EXPECT_FALSE(second.Output().contains(QStringLiteral("FIRST")));

        // Alternate a clean end with a crash: either way the next round starts afresh.
        if (round % 2 == 0) {
            first.EndCleanly();
            EXPECT_TRUE(first.Finish());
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
        ASSERT_EQ(first.WaitForLine(QStringLiteral("FIRST")), c.firstLine) << qPrintable(first.Output());

        Probe second(Dir(), {});
        EXPECT_TRUE(second.Finish());
        EXPECT_EQ(second.Output().trimmed(), c.secondLine);

        if (!c.activatedLine.isEmpty()) {
            EXPECT_EQ(first.WaitForLine(QStringLiteral("ACTIVATED")), c.activatedLine);
        }
        first.EndCleanly();
        EXPECT_TRUE(first.Finish());
        EXPECT_EQ(first.Output().count(QStringLiteral("ACTIVATED")), c.activatedLine.isEmpty() ? 0 : 1);
    }
}

TEST_F(SingleInstanceTest, ACrashedFirstInstanceDoesNotBlockLaterStarts)
{
    {
        Probe crashed(Dir(), {});
        ASSERT_FALSE(crashed.WaitForLine(QStringLiteral("FIRST")).isEmpty());
        crashed.Kill();
        crashed.Finish();
    }
    // The lock and the socket of the dead process are still there.
    ASSERT_TRUE(QFile::exists(LockFile()));

    Probe next(Dir(), {});
    ASSERT_FALSE(next.WaitForLine(QStringLiteral("FIRST")).isEmpty()) << qPrintable(next.Output());
    // The new first instance answers on a socket of its own.
    Probe later(Dir(), {});
    EXPECT_TRUE(later.Finish());
    EXPECT_EQ(later.Output().trimmed(), QStringLiteral("SECOND activated=1"));
}

TEST_F(SingleInstanceTest, ASecondStartDoesNotWaitForAFirstInstanceThatDoesNotAnswer)
{
    Probe first(Dir(), {});
    ASSERT_FALSE(first.WaitForLine(QStringLiteral("FIRST")).isEmpty());
    first.Signal(SIGSTOP);

    Probe second(Dir(), {QStringLiteral("--activate-timeout"), QStringLiteral("300")});
    EXPECT_TRUE(second.Finish());
    EXPECT_EQ(second.Output().trimmed(), QStringLiteral("SECOND activated=0"));

    first.Signal(SIGCONT);
    first.EndCleanly();
    EXPECT_TRUE(first.Finish());
}

TEST_F(SingleInstanceTest, KeepsItsLockAndSocketPrivateToTheUser)
{
    const QString dir = Dir() + QStringLiteral("/instances");
    ASSERT_TRUE(QDir().mkdir(dir));
    ASSERT_TRUE(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                               | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                               | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                               | QFileDevice::ExeOther));
    qputenv("TALVO_INSTANCE_DIR", dir.toLocal8Bit());
    auto first = std::make_unique<SingleInstanceGuard>(kName);
    auto second = std::make_unique<SingleInstanceGuard>(kName);
    qunsetenv("TALVO_INSTANCE_DIR");

    EXPECT_FALSE(first->IsAnotherInstanceRunning());
    EXPECT_TRUE(second->IsAnotherInstanceRunning());
    // The first instance itself has nobody to ask.
    EXPECT_FALSE(first->ActivateFirstInstance(100));

    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const QString socket = dir + u'/' + kName + QStringLiteral(".socket");
    ASSERT_EQ(::stat(QFile::encodeName(socket).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);

    // Ending the first instance removes both; a new guard runs as the first.
    second.reset();
    first.reset();
    EXPECT_FALSE(QFile::exists(socket));
    EXPECT_FALSE(QFile::exists(dir + u'/' + kName + QStringLiteral(".lock")));
    qputenv("TALVO_INSTANCE_DIR", dir.toLocal8Bit());
    SingleInstanceGuard again(kName);
    qunsetenv("TALVO_INSTANCE_DIR");
    EXPECT_FALSE(again.IsAnotherInstanceRunning());
}

} // namespace

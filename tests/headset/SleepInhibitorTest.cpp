// The sleep inhibitor of an installation: the download holds logind's lock
// from before the first packet until it has ended, and runs all the same
// where logind is missing or refuses. The test starts a bus of its own
// (dbus-daemon) as the system bus, with a stand-in for logind
// (login1-standin), and runs the download against an in-process headset.
#include "headset/CCommands.h"
#include "headset/DownloadResult.h"
#include "headset/FirmwareDownload.h"
#include "headset/SleepInhibitor.h"
#include "tests/support/FakeHid.h"
#include "tests/support/TraceCapture.h"
#include "tests/support/WaitFor.h"
#include "usb/CUSB.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>

namespace {

constexpr char kNoBusVariable[] = "TALVO_TEST_NO_SYSTEM_BUS";

struct Lock
{
    QString what, who, why, mode;
    uint uid = 0, pid = 0;
};

// ListInhibitors of the stand-in on CONNECTION; nothing when the call fails.
std::optional<std::vector<Lock>> ListInhibitors(QDBusConnection connection)
{
    const QDBusMessage reply = connection.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                       QStringLiteral("/org/freedesktop/login1"),
                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                       QStringLiteral("ListInhibitors")),
        QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    const QDBusArgument argument = qvariant_cast<QDBusArgument>(reply.arguments().first());
    std::vector<Lock> locks;
    argument.beginArray();
    while (!argument.atEnd()) {
        Lock l;
        argument.beginStructure();
        argument >> l.what >> l.who >> l.why >> l.mode >> l.uid >> l.pid;
        argument.endStructure();
        locks.push_back(l);
    }
    argument.endArray();
    return locks;
}

// A DSP-only installation of the embedded image against an in-process
// headset that acknowledges every packet, or refuses packet NAKAT.
class Installation
{
public:
    using Report = FakeHidBackend::Report;
    // Runs when the first packet (START_DOWNLOAD) reaches the headset, on
    // the worker thread.
    std::function<void()> onFirstPacket;
    int nakAt = -1;

    Installation()
    {
        // The node is a file of the test's own: a download writes only to a
        // headset whose node it can lock.
        const QString node = m_nodeDir.filePath(QStringLiteral("hidraw0"));
        QFile(node).open(QIODevice::WriteOnly);
        auto backend = std::make_unique<FakeHidBackend>();
        auto hid = backend->State();
        hid->interfaces.push_back({{node.toStdString(), CCommands::kVendorId, CCommands::kProductId, {}}});
        hid->responder = [this](const Report &w) -> std::optional<Report> {
            if (m_packets++ == 0 && onFirstPacket)
                onFirstPacket();
            Report r(64, 0);
            r[0] = w[0];
            r[1] = m_packets - 1 == nakAt ? 0x00 : 0xAA;
            return r;
        };
        commands.m_pUSB = std::make_unique<CUSB>(std::move(backend), std::make_unique<FakeDeviceMonitor>());
    }

    // Runs the download to its end, then AFTERWARDS while the download
    // object still exists; returns its result, nothing when it did not end.
    std::optional<DownloadResult> Run(const std::function<void()> &afterwards = {})
    {
        if (commands.m_pUSB->Connect(CCommands::kVendorId, CCommands::kProductId, 1) != 1)
            return std::nullopt;
        UpdatePlan plan;
        plan.updateDsp = true;
        plan.replaceSlot = 2;
        FirmwareDownload download(commands);
        std::optional<DownloadResult> result;
        QObject::connect(&download, &FirmwareDownload::Finished, [&](DownloadResult r) { result = r; });
        download.StartDownloadThread(plan, {1, 1, 0, 6});
        WaitFor([&] { return result.has_value(); }, 120000);
        if (afterwards)
            afterwards();
        return result;
    }

    int Packets() const { return m_packets; }

    CCommands commands;

private:
    QTemporaryDir m_nodeDir;
    std::atomic<int> m_packets{0};
};

// A dbus-daemon of the test's own, made the system bus of this process for
// all of its tests (Qt keeps its system bus connection for the process).
class BusEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsSet(kNoBusVariable))
            return;
        m_dir = std::make_unique<QTemporaryDir>();
        const QString config = m_dir->filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <type>system</type>\n"
                       "  <listen>unix:dir=%1</listen>\n"
                       "  <auth>EXTERNAL</auth>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow user=\"*\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n")
                       .arg(m_dir->path())
                       .toUtf8());
        file.close();
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        ASSERT_FALSE(daemon.isEmpty()) << "dbus-daemon is missing: run scripts/install-deps";
        m_daemon = std::make_unique<QProcess>();
        m_daemon->start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                 QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_daemon->waitForStarted(5000));
        while (!m_daemon->canReadLine())
            ASSERT_TRUE(m_daemon->waitForReadyRead(5000)) << "dbus-daemon printed no address";
        s_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
        // Before anything in this process asks for the system bus.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", s_address.toUtf8());
    }

    void TearDown() override
    {
        if (m_daemon) {
            m_daemon->kill();
            m_daemon->waitForFinished(5000);
        }
    }

    static inline QString s_address;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_daemon;
};

const auto *const kBus = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

class SleepInhibitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsSet(kNoBusVariable))
            GTEST_SKIP() << "runs with a bus of its own; not where " << kNoBusVariable << " is set";
        ASSERT_FALSE(BusEnvironment::s_address.isEmpty());
        ASSERT_TRUE(QDBusConnection::systemBus().isConnected());
    }

    void TearDown() override
    {
        if (m_standIn) {
            m_standIn->kill();
            m_standIn->waitForFinished(5000);
            // The name must be free again before the next test.
            QDBusConnection bus = QDBusConnection::systemBus();
            for (int i = 0; i < 200 && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1"));
                 ++i)
                QThread::msleep(10);
        }
    }

    void StartStandIn(const QStringList &arguments = {})
    {
        m_standIn = std::make_unique<QProcess>();
        m_standIn->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_standIn->start(QStringLiteral(LOGIN1_STANDIN), arguments);
        ASSERT_TRUE(m_standIn->waitForStarted(5000));
        ASSERT_TRUE(m_standIn->waitForReadyRead(10000));
        ASSERT_EQ(m_standIn->readLine().trimmed(), "ready");
    }

    // A connection of the test's own, usable from the worker thread.
    QDBusConnection Probe()
    {
        return QDBusConnection::connectToBus(BusEnvironment::s_address, QStringLiteral("sleep-inhibitor-probe"));
    }

    std::unique_ptr<QProcess> m_standIn;
};

struct OutcomeCase
{
    const char *name;
    int nakAt;   // the packet the headset refuses, or -1
    DownloadResult result;
    const char *standIn = nullptr; // the stand-in's option, if any
    const char *held = "shutdown:sleep:idle"; // what the lock holds
};

class HeldForTheDownload : public SleepInhibitorTest, public ::testing::WithParamInterface<OutcomeCase>
{
};

TEST_P(HeldForTheDownload, FromTheFirstPacketUntilTheEnd)
{
    if (GetParam().standIn)
        StartStandIn({QString::fromLatin1(GetParam().standIn)});
    else
        StartStandIn();
    QDBusConnection probe = Probe();
    ASSERT_TRUE(probe.isConnected());
    const auto before = ListInhibitors(probe);
    ASSERT_TRUE(before.has_value());
    ASSERT_TRUE(before->empty());

    Installation installation;
    installation.nakAt = GetParam().nakAt;
    std::mutex mutex;
    std::optional<std::vector<Lock>> atStart;
    installation.onFirstPacket = [&] {
        auto locks = ListInhibitors(probe);
        std::lock_guard<std::mutex> lock(mutex);
        atStart = locks;
    };
    std::optional<std::vector<Lock>> afterwards;
    EXPECT_EQ(installation.Run([&] { afterwards = ListInhibitors(probe); }), GetParam().result);

    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_TRUE(atStart.has_value()) << "the stand-in did not answer while the download ran";
    ASSERT_EQ(atStart->size(), 1u);
    const Lock &held = atStart->front();
    EXPECT_EQ(held.what, QString::fromLatin1(GetParam().held));
    EXPECT_EQ(held.who, QStringLiteral("Talvo QZ7 Firmware Update Utility"));
    EXPECT_EQ(held.why, QStringLiteral("Firmware update in progress"));
    EXPECT_EQ(held.mode, QStringLiteral("block"));
    EXPECT_EQ(held.pid, static_cast<uint>(QCoreApplication::applicationPid()));

    // The download has ended: the descriptor is closed, the lock gone.
    ASSERT_TRUE(afterwards.has_value());
    EXPECT_EQ(afterwards->size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, HeldForTheDownload,
                         ::testing::Values(OutcomeCase{"Installed", -1, DownloadResult::Success},
                                           OutcomeCase{"DspRefused", 100, DownloadResult::DspFailure},
                                           // Where a shutdown lock is refused, sleep and idle are
                                           // still held.
                                           OutcomeCase{"ShutdownRefused", -1, DownloadResult::Success,
                                                       "--refuse-shutdown", "sleep:idle"}),
                         [](const auto &info) { return std::string(info.param.name); });

struct AbsentCase
{
    const char *name;
    bool standIn;            // a stand-in that refuses runs
    const char *traceText;   // what the trace says
};

class WithoutTheLock : public SleepInhibitorTest, public ::testing::WithParamInterface<AbsentCase>
{
};

TEST_P(WithoutTheLock, TheDownloadStillRuns)
{
    if (GetParam().standIn)
        StartStandIn({QStringLiteral("--refuse")});
    TraceCapture trace;
    Installation installation;
    EXPECT_EQ(installation.Run(), DownloadResult::Success);
    EXPECT_GT(installation.Packets(), 8000);
    EXPECT_TRUE(trace.Contains(QStringLiteral("sleepinhibitor"), QString::fromLatin1(GetParam().traceText)))
        << trace.Lines().join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Absent, WithoutTheLock,
    ::testing::Values(AbsentCase{"NoLogind", false, "org.freedesktop.DBus.Error.ServiceUnknown"},
                      AbsentCase{"LogindRefuses", true, "org.freedesktop.DBus.Error.AccessDenied"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SleepInhibitorTest, ReleaseWithoutTakeAndTakeTwiceHoldOneLock)
{
    StartStandIn();
    QDBusConnection probe = Probe();
    SleepInhibitor inhibitor;
    inhibitor.Release();
    EXPECT_FALSE(inhibitor.IsHeld());
    ASSERT_EQ(inhibitor.Take(), 1);
    ASSERT_EQ(inhibitor.Take(), 1);
    EXPECT_EQ(ListInhibitors(probe)->size(), 1u);
    inhibitor.Release();
    EXPECT_FALSE(inhibitor.IsHeld());
    EXPECT_EQ(ListInhibitors(probe)->size(), 0u);
}

// Run with TALVO_TEST_NO_SYSTEM_BUS set and DBUS_SYSTEM_BUS_ADDRESS naming
// no bus: a machine without a system bus at all.
TEST(SleepInhibitorNoBus, TheDownloadStillRuns)
{
    if (!qEnvironmentVariableIsSet(kNoBusVariable))
        GTEST_SKIP() << "needs " << kNoBusVariable << " and a system bus address that leads nowhere";
    ASSERT_FALSE(QDBusConnection::systemBus().isConnected());
    TraceCapture trace;
    Installation installation;
    EXPECT_EQ(installation.Run(), DownloadResult::Success);
    EXPECT_TRUE(trace.Contains(QStringLiteral("sleepinhibitor"), QStringLiteral("No system bus")))
        << trace.Lines().join(QLatin1Char('\n')).toStdString();
}

} // namespace

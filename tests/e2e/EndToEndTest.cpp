// The built utility end to end: the real binary runs under Xvfb inside
// qz7-sim and drive_utility.sh works its windows with the pointer and the
// keyboard through the X server. Each case then checks what the driver saw
// and what the simulated headset holds afterwards (--state-out).
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The headset of the run: an update due on both processors, slot 2 older.
const QStringList kHeadset = {"--mcu",  "01.01.05",  "--dsp1",      "01.01.00.05",
                              "--dsp2", "01.01.00.04", "--reboot-ms", "1000"};
// The driver bounds each of its own waits; this bounds the whole run.
constexpr int kRunLimitMs = 100000;

struct SimRun
{
    int status = -1;     // qz7-sim's, that is the driver's
    QString output;      // the driver's report and qz7-sim's lines
    QMap<QString, QString> report; // "e2e: KEY: VALUE" lines
    QJsonObject state;   // --state-out
};

QString Sha256OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1").arg(path);
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

// Runs PROGRAM inside qz7-sim with the headset of kHeadset and returns what
// happened.
SimRun RunInSimulator(const QTemporaryDir &dir, const QString &name, const QStringList &program,
                      const QStringList &simArgs = {})
{
    const QString statePath = dir.filePath(name + ".json");
    QProcess sim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    env.insert(QStringLiteral("QZ7_SIM_BIN"), QStringLiteral(QZ7_SIM));
    env.remove(QStringLiteral("DISPLAY"));
    sim.setProcessEnvironment(env);
    sim.setProcessChannelMode(QProcess::MergedChannels);
    sim.start(QStringLiteral(QZ7_SIM), kHeadset + simArgs + QStringList{"--state-out", statePath, "--"} + program);

    SimRun run;
    if (!sim.waitForFinished(kRunLimitMs)) {
        // Asked to end, qz7-sim passes it on to the program.
        sim.terminate();
        if (!sim.waitForFinished(5000))
            sim.kill();
        sim.waitForFinished(5000);
        run.output = QString::fromLocal8Bit(sim.readAll()) + QStringLiteral("\n(run stopped after %1 ms)").arg(kRunLimitMs);
        return run;
    }
    run.output = QString::fromLocal8Bit(sim.readAll());
    run.status = sim.exitStatus() == QProcess::NormalExit ? sim.exitCode() : -1;
    for (const QString &line : run.output.split(u'\n')) {
        static const QString prefix = QStringLiteral("e2e: ");
        if (!line.startsWith(prefix))
            continue;
        const qsizetype colon = line.indexOf(QStringLiteral(": "), prefix.size());
        if (colon > 0 && !run.report.contains(line.mid(prefix.size(), colon - prefix.size())))
            run.report.insert(line.mid(prefix.size(), colon - prefix.size()), line.mid(colon + 2));
    }
    QFile state(statePath);
    if (state.open(QIODevice::ReadOnly))
        run.state = QJsonDocument::fromJson(state.readAll()).object();
    return run;
}

// The utility (or another build of it) driven in MODE under Xvfb, in a
// simulator given SIMARGS besides kHeadset.
SimRun DriveUtility(const QTemporaryDir &dir, const QString &mode, const QString &utility = QStringLiteral(UTILITY),
                    const QStringList &simArgs = {})
{
    return RunInSimulator(dir, mode,
                          {"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24 -nolisten tcp -noreset", QStringLiteral(DRIVER),
                           mode, utility, dir.path()},
                          simArgs);
}

// The headset as it is when nothing has talked to it.
QJsonObject Untouched(const QTemporaryDir &dir)
{
    return RunInSimulator(dir, QStringLiteral("untouched"), {"true"}).state;
}

QJsonObject Slot(const QJsonObject &state, int slot)
{
    return state.value("dsp").toArray().at(slot - 1).toObject();
}

int Count(const QJsonObject &state, const char *command)
{
    return state.value("commands").toObject().value(command).toInt(-1);
}

TEST(EndToEnd, InstallsTheReleaseOnBothProcessorsThroughTheWindows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QJsonObject before = Untouched(dir);
    ASSERT_FALSE(before.isEmpty());

    const SimRun run = DriveUtility(dir, QStringLiteral("install"));
    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    SCOPED_TRACE(run.output.toStdString());

    // What the user saw, in order, and how the program ended.
    EXPECT_EQ(run.report.value("agreement"), "Talvo QZ7 Firmware Update Utility");
    EXPECT_TRUE(run.report.value("main-window").startsWith("Sundrift Firmware Update Utility"));
    EXPECT_EQ(run.report.value("warning"),
              "  | Do not unplug your headset or close this utility until the update is complete.");
    EXPECT_EQ(run.report.value("progress-dialog"), "yes");
    EXPECT_EQ(run.report.value("final-message"),
              "Firmware Upgrade Successful. | Your headset is updated with the latest firmware. Unplug your "
              "headset from USB and power it on.");
    EXPECT_EQ(run.report.value("exit"), "0");

    // Slot 2 (the older) holds exactly the embedded image with the new
    // version; slot 1 is as it was.
    const QJsonObject state = run.state;
    ASSERT_FALSE(state.isEmpty()) << "no --state-out";
    const QJsonObject slot2 = Slot(state, 2);
    EXPECT_TRUE(slot2.value("valid").toBool());
    EXPECT_EQ(slot2.value("version").toString(), "01.01.00.06");
    EXPECT_EQ(slot2.value("sha256").toString(), Sha256OfFile(QStringLiteral(DSP_IMAGE)));
    EXPECT_EQ(slot2.value("size").toInteger(), QFile(QStringLiteral(DSP_IMAGE)).size());
    EXPECT_EQ(Slot(state, 1), Slot(before, 1));
    EXPECT_NE(Slot(before, 2).value("sha256"), slot2.value("sha256"));

    // The MCU runs the embedded HEX records, line for line.
    EXPECT_EQ(state.value("mcu").toString(), "01.01.06");
    const QJsonObject mcuImage = state.value("mcu_image").toObject();
    EXPECT_EQ(mcuImage.value("sha256").toString(), Sha256OfFile(QStringLiteral(MCU_IMAGE)));
    EXPECT_EQ(mcuImage.value("lines").toInt(), 2839);
    EXPECT_EQ(state.value("reboots").toInt(), 1);

    EXPECT_EQ(Count(state, "dsp.data"), 8838);
    EXPECT_EQ(Count(state, "mcu.data"), 2839);
    for (const char *command : {"dsp.start", "dsp.end", "mcu.start", "mcu.end", "mcu.finish"})
        EXPECT_EQ(Count(state, command), 1) << command;
}

// The utility built with a release folder that the build made (images of
// other sizes, other versions, replace=1) installs that release.
TEST(EndToEnd, InstallsATestMadeReleaseFromItsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QJsonObject before = Untouched(dir);
    ASSERT_FALSE(before.isEmpty());

    const SimRun run = DriveUtility(dir, QStringLiteral("install"), QStringLiteral(TEST_RELEASE_UTILITY));
    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    SCOPED_TRACE(run.output.toStdString());
    EXPECT_TRUE(run.report.value("final-message").startsWith("Firmware Upgrade Successful."));

    const QJsonObject state = run.state;
    ASSERT_FALSE(state.isEmpty()) << "no --state-out";
    // replace=1: slot 1 holds the folder's DSP image, slot 2 is as it was.
    const QJsonObject slot1 = Slot(state, 1);
    EXPECT_TRUE(slot1.value("valid").toBool());
    EXPECT_EQ(slot1.value("version").toString(), "02.00.00.07");
    EXPECT_EQ(slot1.value("size").toInteger(), 100003);
    EXPECT_EQ(slot1.value("sha256").toString(), Sha256OfFile(QStringLiteral(TEST_RELEASE_DSP)));
    EXPECT_EQ(Slot(state, 2), Slot(before, 2));

    // The MCU runs the folder's HEX text, line for line.
    EXPECT_EQ(state.value("mcu").toString(), "02.03.04");
    const QJsonObject mcuImage = state.value("mcu_image").toObject();
    EXPECT_EQ(mcuImage.value("sha256").toString(), Sha256OfFile(QStringLiteral(TEST_RELEASE_MCU)));
    EXPECT_EQ(mcuImage.value("lines").toInt(), 702);
    EXPECT_EQ(Count(state, "dsp.data"), 1640);
    EXPECT_EQ(Count(state, "mcu.data"), 702);
}

TEST(EndToEnd, DecliningTheAgreementEndsWithoutTheMainWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QJsonObject before = Untouched(dir);
    ASSERT_FALSE(before.isEmpty());

    const SimRun run = DriveUtility(dir, QStringLiteral("decline"));
    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    SCOPED_TRACE(run.output.toStdString());

    EXPECT_EQ(run.report.value("agreement"), "Talvo QZ7 Firmware Update Utility");
    EXPECT_EQ(run.report.value("main-window"), "no");
    EXPECT_EQ(run.report.value("exit"), "0");
    // Nothing reached the headset: the main window, which reads it as soon
    // as it opens, never did.
    ASSERT_FALSE(run.state.isEmpty()) << "no --state-out";
    EXPECT_EQ(run.state.value("commands"), before.value("commands"));
    EXPECT_EQ(run.state.value("dsp"), before.value("dsp"));
    EXPECT_EQ(run.state.value("mcu"), before.value("mcu"));
}

// SIGTERM (a logout, systemctl, kill) in the DSP transfer: the utility stops
// after the packet in flight, keeps the outcome on record as stopped, shows
// nothing more and ends by itself with 143; the MCU is never touched.
TEST(EndToEnd, TerminatedInTheDspTransferStopsAndKeepsItOnRecord)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A headset that takes 0.3 ms for each answer: the DSP transfer lasts a
    // few seconds, well past the moment the signal is sent.
    const SimRun run = DriveUtility(dir, QStringLiteral("term-in-dsp"), QStringLiteral(UTILITY), {"--reply-us", "300"});
    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    SCOPED_TRACE(run.output.toStdString());
    EXPECT_EQ(run.report.value("signal-handled"), "yes");
    EXPECT_EQ(run.report.value("exit"), "143");
    EXPECT_LT(run.report.value("ended-ms").toInt(), 2000);
    EXPECT_EQ(run.report.value("messages-after-warning"), "0");
    EXPECT_EQ(run.report.value("record"), "stopped");
    ASSERT_FALSE(run.state.isEmpty()) << "no --state-out";
    EXPECT_GT(Count(run.state, "dsp.data"), 500);
    EXPECT_LT(Count(run.state, "dsp.data"), 8838);
    EXPECT_EQ(Count(run.state, "mcu.start"), 0);
    EXPECT_EQ(run.state.value("mcu").toString(), "01.01.05");
}

// SIGHUP (the terminal it was started from closed) cuts nothing: the
// install goes on to its success, shown and kept on record.
TEST(EndToEnd, HangUpInTheDspTransferCutsNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const SimRun run = DriveUtility(dir, QStringLiteral("hup-in-dsp"));
    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    SCOPED_TRACE(run.output.toStdString());
    EXPECT_TRUE(run.report.value("final-message").startsWith("Firmware Upgrade Successful."));
    EXPECT_EQ(run.report.value("exit"), "0");
    EXPECT_EQ(run.report.value("record"), "installed");
    EXPECT_EQ(run.state.value("mcu").toString(), "01.01.06");
    EXPECT_EQ(Count(run.state, "dsp.data"), 8838);
}

// SIGTERM with a modal window open (the warning) and nothing running: the
// utility ends at once with 143, and nothing reaches the headset.
TEST(EndToEnd, TerminatedAtTheWarningEndsAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const SimRun run = DriveUtility(dir, QStringLiteral("term-at-warning"));
    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    SCOPED_TRACE(run.output.toStdString());
    EXPECT_EQ(run.report.value("signal-handled"), "yes");
    EXPECT_EQ(run.report.value("exit"), "143");
    EXPECT_LT(run.report.value("ended-ms").toInt(), 2000);
    EXPECT_EQ(run.report.value("record"), "none");
    EXPECT_EQ(Count(run.state, "dsp.start"), 0);
}

} // namespace

// qz7-sim as a program: exit status, state file, command-line errors, what
// PROGRAM inherits.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tuple>

namespace {

// The result of one run. An exitCode of -1 means that the simulator did not start, did not end in
// time or was killed by a signal.
struct SimRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

SimRun RunSim(const QStringList &args, int timeoutMs = 20000)
{
    QProcess p;
    p.start(QStringLiteral(QZ7_SIM_PATH), args);
    SimRun r;
    // Also false when the program could not be started at all.
    if (!p.waitForFinished(timeoutMs)) {
        // The second wait collects the killed process, so that it is gone before the QProcess is
        // destroyed.
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

TEST(SimProgram, ExitsWithProgramStatus)
{
    EXPECT_EQ(RunSim({"--quiet", "--", "sh", "-c", "exit 3"}).exitCode, 3);
    EXPECT_EQ(RunSim({"--quiet", "--", "true"}).exitCode, 0);
    // The shell kills itself, as $$ is its own process id. The simulator turns signal 15 into 143,
    // the way a shell does, and itself exits normally.
    EXPECT_EQ(RunSim({"--quiet", "--", "sh", "-c", "kill -TERM $$"}).exitCode, 128 + 15);
    // 127 is what shells return for a command that cannot be found.
    EXPECT_EQ(RunSim({"--quiet", "--", "/nonexistent/program"}).exitCode, 127);
}

TEST(SimProgram, WritesTheFinalStateAsJson)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    // The program fails on purpose: the state must be written whatever its exit status.
    const SimRun r = RunSim({"--quiet", "--mcu", "01.02.03", "--dsp2", "invalid", "--state-out", path, "--", "sh", "-c",
                          "exit 3"});
    EXPECT_EQ(r.exitCode, 3);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonObject state = QJsonDocument::fromJson(file.readAll(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_TRUE(state["plugged"].toBool());
    EXPECT_EQ(state["node"].toString(), "/dev/hidraw0");
    EXPECT_EQ(state["mcu"].toString(), "01.02.03");
    EXPECT_FALSE(state["dsp"].toArray()[1].toObject()["valid"].toBool());
    // The default of -1 tells a missing counter from one that is there and stands at zero.
    EXPECT_EQ(state["commands"].toObject()["mcu.version"].toInt(-1), 0);
}

TEST(SimProgram, WritesEachHeadsetsStateBesideTheFirsts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    const SimRun r = RunSim({"--quiet", "--headsets", "2", "--serial", "F", "--state-out", path, "--", "sh", "-c",
                             "test -L \"$UMOCKDEV_DIR/dev/hidraw1\" || exit 11"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The first headset's state goes to the path as given, and the second's to the same path with
    // ".2" added.
    for (const auto &[file, serial, node] : {std::tuple{path, "F-1", "/dev/hidraw0"},
                                             std::tuple{path + ".2", "F-2", "/dev/hidraw1"}}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        const QJsonObject state = QJsonDocument::fromJson(f.readAll()).object();
        EXPECT_EQ(state["serial"].toString(), serial);
        EXPECT_EQ(state["node"].toString(), node);
    }
    // Two headsets were asked for, so there must be no third file.
    EXPECT_FALSE(QFile::exists(path + ".3"));
}

TEST(SimProgram, RefusesBadCommandLines)
{
    // A fault that does not exist, a version with two parts, a program without the "--" before it,
    // and an unknown option.
    for (const QStringList &args : {QStringList{"--fault", "nak@dsp:serial", "--", "true"},
                                    QStringList{"--mcu", "1.2", "--", "true"}, QStringList{"true"},
                                    QStringList{"--bogus", "--", "true"}}) {
        const SimRun r = RunSim(args);
        // Had "true" been run, the status would be 0.
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("usage:"));
    }
    EXPECT_TRUE(RunSim({"--fault", "drop@mcu:data", "--", "true"}).err.contains("bad fault 'drop@mcu:data'"));
}

TEST(SimProgram, ProgramRunsInsideTheTestbedWithItsOutputUntouched)
{
    // Started without the preload, qz7-sim puts itself and PROGRAM under it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both are removed because this test may itself be running inside the simulator and would pass
    // its own settings on.
    env.remove("LD_PRELOAD");
    env.remove("UMOCKDEV_DIR");
    QProcess p;
    p.setProcessEnvironment(env);
    // Each check in the script has its own exit status, 10 to 13, so a failure names the condition
    // that was not met. The final printf calls show that both output streams arrive unchanged.
    p.start(QStringLiteral(QZ7_SIM_PATH),
            {"--quiet", "--", "sh", "-c",
             "case \"$LD_PRELOAD\" in *libumockdev-preload*) ;; *) exit 10;; esac; "
             "test -L \"$UMOCKDEV_DIR/dev/hidraw0\" || exit 11; test -S \"$QZ7_SIM_CONTROL\" || exit 12; "
             "test -z \"$QZ7_SIM_PRELOADED\" || exit 13; printf 'out\\n'; printf 'err\\n' >&2"});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardOutput(), "out\n");
    EXPECT_EQ(p.readAllStandardError(), "err\n") << "--quiet: nothing of our own";
}

TEST(SimProgram, ReportsPlugEventsUnlessQuiet)
{
    const SimRun r = RunSim({"--", "true"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("qz7-sim: plugged /dev/hidraw0")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}

// A uevent listener's socket that is gone when the event is sent to it (a
// program starting its monitor removes the name before it binds its own)
// costs that listener the event, never the simulator: here a name that
// leads nowhere, among the listeners, at an unplug and a plug.
TEST(SimProgram, SurvivesAListenerSocketGoneAtAnEvent)
{
    // The argument after the script becomes $0, so the script can call the same binary again as
    // "ctl". The && chain stops at the first command that fails.
    const SimRun r = RunSim({"--quiet", "--", "sh", "-c",
                             "ln -s /nonexistent \"$UMOCKDEV_DIR/event999\" && \"$0\" ctl unplug && \"$0\" ctl plug "
                             "&& \"$0\" ctl unplug && echo survived",
                             QStringLiteral(QZ7_SIM_PATH)});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // One "ok" for each ctl command, and the last line only if all three succeeded.
    EXPECT_EQ(r.out, "ok\nok\nok\nsurvived\n") << r.err.toStdString();
}

TEST(SimProgram, PassesTerminationOnToProgram)
{
    QProcess p;
    p.start(QStringLiteral(QZ7_SIM_PATH),
            {"--quiet", "--", "sh", "-c", "trap 'exit 7' TERM; echo ready; while :; do sleep 0.05; done"});
    // The script prints "ready" after setting its trap, so the signal cannot arrive before the
    // trap is in place.
    ASSERT_TRUE(p.waitForReadyRead(20000));
    EXPECT_EQ(p.readLine(), "ready\n");
    // Sends SIGTERM to the simulator alone; the shell must get it from there. A shell runs its
    // trap once the current command ends, which the short sleep keeps quick.
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    // 7 can only come from the trap, so the signal got through and the program's status came back.
    EXPECT_EQ(p.exitCode(), 7);
}

} // namespace

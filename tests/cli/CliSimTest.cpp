// talvo-qz7's commands against three simulated headsets (qz7-sim --headsets
// 3): the exit status and the JSON of each case, the parallel update with a
// fault or an unplug on one headset, the refusals, and the lock that keeps a
// second program from writing to a headset under update.
#include "cli/TalvoCli.h"
#include "headset/CCommands.h"
#include "headset/UpdateHistory.h"
#include "resources/Translations.h"
#include "usb/CUSB.h"
#include "usb/PortLock.h"
#include "tests/support/OwnHistory.h"
#include "tests/support/ProcessApart.h"
#include "tests/support/SimControl.h"
#include "tests/support/WaitFor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <map>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

const QString kSerial1 = QStringLiteral("QZ7-00012345-1");
const QString kSerial2 = QStringLiteral("QZ7-00012345-2");
const QString kSerial3 = QStringLiteral("QZ7-00012345-3");

// One run of a command in this process, its output caught.
struct CliRun
{
    int status = -1;
    // Standard output and error, and what the terminal was told.
    QString out, err, tty;

    // The JSON lines printed, in order.
    std::vector<QJsonObject> Lines() const
    {
        std::vector<QJsonObject> lines;
        for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            lines.push_back(QJsonDocument::fromJson(line.toUtf8()).object());
        return lines;
    }
    // The "result" line of the headset with SERIAL (or on that node).
    QJsonObject Result(const QString &serial) const
    {
        for (const QJsonObject &o : Lines()) {
            if (o.value(QStringLiteral("event")).toString() == QLatin1String("result") &&
                (o.value(QStringLiteral("serial")).toString() == serial ||
                 o.value(QStringLiteral("node")).toString() == serial))
                return o;
        }
        return {};
    }
};

QString ReadAll(std::FILE *f)
{
    std::fflush(f);
    std::rewind(f);
    QByteArray bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, qsizetype(n));
    return QString::fromUtf8(bytes);
}

// Starts a program that holds the update history at PATH in a write
// transaction (an sqlite3 session) until it is killed.
bool HoldHistory(QProcess &session, const QString &path)
{
    {
        UpdateHistory made(path);
        if (!made.Open())
            return false;
    }
    session.start(QStringLiteral("python3"),
                  {QStringLiteral("-c"),
                   QStringLiteral("import sqlite3, sys, time\n"
                                  "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                  "c.execute('BEGIN EXCLUSIVE')\n"
                                  "print('held', flush=True)\n"
                                  "time.sleep(120)\n"),
                   path});
    return session.waitForReadyRead(10000);
}

class CliSim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SimControl::Available()) << "run inside qz7-sim --headsets 3";
        ASSERT_TRUE(sim.Ok("reset"));
        for (int k = 1; k <= 3; ++k)
            ASSERT_TRUE(sim.Ok("@" + std::to_string(k) + " set reboot-ms 300"));
    }
    void TearDown() override { sim.Ok("reset"); }

    CliRun Cli(const QStringList &args, bool inIsTerminal = false, const char *input = "",
               bool outIsTerminal = false, int rows = 0, int columns = 0)
    {
        CliOptions options;
        QString error;
        CliRun run;
        if (!CliOptions::Parse(args, &options, &error)) {
            ADD_FAILURE() << error.toStdString();
            return run;
        }
        std::FILE *out = std::tmpfile(), *err = std::tmpfile(), *in = std::tmpfile(), *tty = std::tmpfile();
        std::fputs(input, in);
        std::rewind(in);
        TalvoCli::Console console;
        console.out = out;
        console.err = err;
        console.ttyIn = in;
        console.ttyOut = tty;
        console.inIsTerminal = inIsTerminal;
        console.outIsTerminal = outIsTerminal;
        console.cursor = outIsTerminal;
        console.rows = rows;
        console.columns = columns;
        TalvoCli cli(options, console);
        cli.m_nRestartPauseMs = 200;
        cli.m_nReturnTimeoutMs = returnTimeoutMs;
        run.status = cli.Run();
        run.out = ReadAll(out);
        run.err = ReadAll(err);
        run.tty = ReadAll(tty);
        std::fclose(tty);
        std::fclose(out);
        std::fclose(err);
        std::fclose(in);
        return run;
    }

    QJsonObject State(int k)
    {
        const std::string reply = sim.Command("@" + std::to_string(k) + " state");
        return QJsonDocument::fromJson(QByteArray::fromStdString(reply.substr(3))).object();
    }
    QString Mcu(int k) { return State(k).value(QStringLiteral("mcu")).toString(); }
    int DataPackets(int k)
    {
        const QJsonObject c = State(k).value(QStringLiteral("commands")).toObject();
        return c.value(QStringLiteral("dsp.data")).toInt() + c.value(QStringLiteral("mcu.data")).toInt();
    }

    // TOOL, the program, updating headset 1, once 200 DSP packets are in.
    bool UpdateInTheDspTransfer(QProcess &tool)
    {
        tool.start(QStringLiteral(TALVO_CLI), {QStringLiteral("update"), QStringLiteral("--serial"), kSerial1,
                                               QStringLiteral("--yes"), QStringLiteral("--json")});
        return tool.waitForStarted() && WaitFor([&] { return DataPackets(1) > 200; }, 30000);
    }

    SimControl sim;
    // The bound on the restart of the runs in this process (negative: the
    // program's own).
    int returnTimeoutMs = -1;
    // Each test's updates on a record of their own: list and check name the
    // headsets an earlier one left unfinished.
    OwnHistory history;
};

struct ReadCase
{
    const char *name;
    std::vector<std::string> requests; // to the simulator first
    const char *command;               // list | check
    int status;
    const char *verdict;               // check's "status"; list has none
    int headsets;
    const char *counts = "";           // check's "counts": due/up to date/unreadable/busy
};

class Reading : public CliSim, public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P(Reading, ExitStatusAndJson)
{
    const ReadCase &c = GetParam();
    for (const std::string &r : c.requests)
        ASSERT_TRUE(sim.Ok(r)) << r;
    const CliRun run = Cli({QString::fromLatin1(c.command), QStringLiteral("--json")});
    EXPECT_EQ(run.status, c.status) << run.out.toStdString() << run.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(o.value(QStringLiteral("headsets")).toArray().size(), c.headsets);
    EXPECT_EQ(o.value(QStringLiteral("status")).toString(), QString::fromLatin1(c.verdict));
    const QJsonObject counts = o.value(QStringLiteral("counts")).toObject();
    const QString told = counts.isEmpty() ? QString()
                                          : QStringLiteral("%1/%2/%3/%4")
                                                .arg(counts.value("due").toInt())
                                                .arg(counts.value("up_to_date").toInt())
                                                .arg(counts.value("unreadable").toInt())
                                                .arg(counts.value("busy").toInt());
    EXPECT_EQ(told.toStdString(), c.counts);
    EXPECT_EQ(o.value(QStringLiteral("release")).toObject().value(QStringLiteral("mcu")).toString(), "01.01.06");
}

const std::vector<std::string> kAllCurrent = {
    "@1 set mcu 01.01.06", "@1 set dsp2 01.01.00.06", "@2 set mcu 01.01.07", "@2 set dsp1 01.01.00.06",
    "@3 set mcu 01.01.06", "@3 set dsp1 01.01.00.07"};

INSTANTIATE_TEST_SUITE_P(
    Cases, Reading,
    ::testing::Values(ReadCase{"list", {}, "list", 0, "", 3},
                      ReadCase{"check_due", {}, "check", 10, "update-due", 3, "3/0/0/0"},
                      ReadCase{"check_up_to_date", kAllCurrent, "check", 0, "up-to-date", 3, "0/3/0/0"},
                      // One due is a script's cue to update, whatever the others.
                      ReadCase{"check_one_silent", {"@2 fault silent"}, "check", 10, "update-due", 3, "2/0/1/0"},
                      ReadCase{"check_one_due_one_silent_one_current",
                               {"@2 fault silent", "@3 set mcu 01.01.06", "@3 set dsp1 01.01.00.07"},
                               "check", 10, "update-due", 3, "1/1/1/0"},
                      ReadCase{"check_silent_and_current",
                               {kAllCurrent[0], kAllCurrent[1], "@2 fault silent", kAllCurrent[4], kAllCurrent[5]},
                               "check", 1, "communication-failure", 3, "0/2/1/0"},
                      ReadCase{"list_one_silent", {"@2 fault silent"}, "list", 1, "", 3},
                      ReadCase{"check_none", {"@1 unplug", "@2 unplug", "@3 unplug"}, "check", 3, "no-headset", 0,
                               "0/0/0/0"},
                      ReadCase{"list_two", {"@2 unplug"}, "list", 0, "", 2}),
    [](const auto &info) { return std::string(info.param.name); });

struct NamedCase
{
    const char *name;
    std::vector<std::string> requests; // to the simulator first
    QStringList args;                  // --json is added
    int status;
    std::vector<const char *> nodes;   // the headsets listed
};

void PrintTo(const NamedCase &c, std::ostream *os)
{
    *os << c.name;
}

class Named : public CliSim, public ::testing::WithParamInterface<NamedCase>
{
};

// list and check with --serial: only the headsets named, as soon as they
// have answered, whatever another headset does; when one is not found, also
// the headsets that could not be read (it may be one of them).
TEST_P(Named, ListsOnlyTheHeadsetsNamed)
{
    const NamedCase &c = GetParam();
    for (const std::string &r : c.requests)
        ASSERT_TRUE(sim.Ok(r)) << r;
    QElapsedTimer clock;
    clock.start();
    const CliRun run = Cli(c.args + QStringList{QStringLiteral("--json")});
    const qint64 ms = clock.elapsed();
    EXPECT_EQ(run.status, c.status) << run.out.toStdString() << run.err.toStdString();
    std::vector<std::string> nodes;
    for (const QJsonValue &h : QJsonDocument::fromJson(run.out.toUtf8()).object().value("headsets").toArray())
        nodes.push_back(h.toObject().value("node").toString().toStdString());
    EXPECT_EQ(nodes, std::vector<std::string>(c.nodes.begin(), c.nodes.end())) << run.out.toStdString();
    // A silent headset's reply time-out (5 s) is waited for only when a
    // serial number was not found.
    if (c.status == 0 || c.status == 10) {
        EXPECT_LT(ms, 4500);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Named,
    ::testing::Values(
        NamedCase{"one", {}, {"list", "--serial", kSerial2}, 0, {"/dev/hidraw1"}},
        NamedCase{"two_in_port_order", {}, {"list", "--serial", kSerial3, "--serial", kSerial1}, 0,
                  {"/dev/hidraw0", "/dev/hidraw2"}},
        NamedCase{"beside_a_silent_one", {"@3 fault silent"}, {"list", "--serial", kSerial1}, 0, {"/dev/hidraw0"}},
        NamedCase{"check_beside_a_silent_one", {"@2 fault silent"}, {"check", "--serial", kSerial3}, 10,
                  {"/dev/hidraw2"}},
        NamedCase{"not_found_beside_a_silent_one", {"@3 fault silent"}, {"list", "--serial", "QZ7-NONE"}, 1,
                  {"/dev/hidraw2"}},
        NamedCase{"not_found", {}, {"list", "--serial", "QZ7-NONE"}, 3, {}},
        NamedCase{"same_serial_on_two", {"@3 set serial QZ7-00012345-2"}, {"list", "--serial", kSerial2}, 0,
                  {"/dev/hidraw1", "/dev/hidraw2"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The headset named is updated as soon as it has answered: a silent one
// beside it does not hold the transfer up for its reply time-out (5 s).
TEST_F(CliSim, SerialIsUpdatedWithoutWaitingForASilentHeadset)
{
    ASSERT_TRUE(sim.Ok("@3 fault silent"));
    QProcess tool;
    QElapsedTimer clock;
    clock.start();
    tool.start(QStringLiteral(TALVO_CLI), {QStringLiteral("update"), QStringLiteral("--serial"), kSerial1,
                                           QStringLiteral("--yes"), QStringLiteral("--json")});
    ASSERT_TRUE(tool.waitForStarted());
    ASSERT_TRUE(WaitFor([&] { return DataPackets(1) > 0; }, 30000));
    EXPECT_LT(clock.elapsed(), 4500);
    ASSERT_TRUE(tool.waitForFinished(120000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("\"result\":\"installed\""))) << out.toStdString();
    EXPECT_EQ(Mcu(1), "01.01.06");
    EXPECT_EQ(DataPackets(2), 0);
}

// A headset an update left unfinished and that is not attached now stays in
// view: check names it on standard error with its port, when and why, counts
// it and exits as for an update due; list --json gives it under
// "unfinished". Once it is plugged in again it is a headset like the others.
struct UnfinishedCase
{
    const char *name;
    const char *fault;   // on headset 1 for its update; null: the tool is killed in the DSP transfer
    const char *outcome; // as the history has it
    const char *cause;
};

class LeftUnfinished : public CliSim, public ::testing::WithParamInterface<UnfinishedCase>
{
};

TEST_P(LeftUnfinished, IsNamedUntilItIsPluggedInAgain)
{
    const UnfinishedCase &c = GetParam();
    if (c.fault) {
        ASSERT_TRUE(sim.Ok(std::string("@1 fault ") + c.fault));
        const CliRun run = Cli({QStringLiteral("update"), QStringLiteral("--serial"), kSerial1, QStringLiteral("--yes")});
        EXPECT_EQ(run.status, 1) << run.out.toStdString() << run.err.toStdString();
    } else {
        QProcess tool;
        ASSERT_TRUE(UpdateInTheDspTransfer(tool));
        ::kill(pid_t(tool.processId()), SIGKILL);
        ASSERT_TRUE(tool.waitForFinished(10000));
    }
    if (State(1).value("plugged").toBool())
        ASSERT_TRUE(sim.Ok("@1 unplug"));
    // The others are up to date.
    for (const std::string &r : {"@2 set mcu 01.01.06", "@2 set dsp2 01.01.00.06", "@3 set mcu 01.01.06",
                                 "@3 set dsp2 01.01.00.06"})
        ASSERT_TRUE(sim.Ok(r)) << r;

    const CliRun check = Cli({QStringLiteral("check")});
    EXPECT_EQ(check.status, 10) << check.out.toStdString() << check.err.toStdString();
    EXPECT_TRUE(check.err.contains(QRegularExpression(
        QStringLiteral("talvo-qz7: QZ7-00012345-1 on port %2, left unfinished on 20[0-9-]+ [0-9:]+ UTC \\(%1\\): "
                       "plug it in to finish\\.\n")
            .arg(QRegularExpression::escape(QLatin1String(c.cause)),
                 QRegularExpression::escape(SimControl::ShownPort(QStringLiteral("1")))))))
        << check.err.toStdString();
    EXPECT_TRUE(check.out.endsWith(QStringLiteral("0 due, 2 up to date, 0 unreadable, 0 busy; 1 left unfinished, not "
                                                  "attached.\n")))
        << check.out.toStdString();
    EXPECT_FALSE(check.out.contains(QStringLiteral("up to date.\n"))) << check.out.toStdString();

    const CliRun list = Cli({QStringLiteral("list"), QStringLiteral("--json")});
    EXPECT_EQ(list.status, 0) << list.err.toStdString();
    const QJsonArray left = QJsonDocument::fromJson(list.out.toUtf8()).object().value("unfinished").toArray();
    ASSERT_EQ(left.size(), 1) << list.out.toStdString();
    const QJsonObject one = left[0].toObject();
    EXPECT_EQ(one.value("serial").toString(), kSerial1);
    EXPECT_EQ(one.value("outcome").toString(), c.outcome);
    EXPECT_EQ(one.value("port").toString(), SimControl::Port(QStringLiteral("1")));
    EXPECT_EQ(one.value("port_short").toString(), SimControl::ShownPort(QStringLiteral("1")));
    const CliRun checkJson = Cli({QStringLiteral("check"), QStringLiteral("--json")});
    const QJsonObject verdict = QJsonDocument::fromJson(checkJson.out.toUtf8()).object();
    EXPECT_EQ(verdict.value("status").toString(), "update-due");
    EXPECT_EQ(verdict.value("counts").toObject().value("unfinished").toInt(), 1);

    // Plugged in again, it is read as it is (due) and named no more.
    ASSERT_TRUE(sim.Ok("@1 plug"));
    const CliRun back = Cli({QStringLiteral("check")});
    EXPECT_EQ(back.status, 10);
    EXPECT_FALSE(back.err.contains(QStringLiteral("left unfinished"))) << back.err.toStdString();
    EXPECT_TRUE(back.out.contains(QStringLiteral("1 due, 2 up to date, 0 unreadable, 0 busy.\n"))) << back.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeftUnfinished,
    ::testing::Values(UnfinishedCase{"unplugged_in_the_dsp_transfer", "unplug@dsp:data#200", "disconnected",
                                     "disconnected during update"},
                      UnfinishedCase{"unplugged_in_the_mcu_transfer", "unplug@mcu:data#50", "disconnected",
                                     "disconnected during update"},
                      UnfinishedCase{"tool_killed", nullptr, "interrupted", "the program ended during the update"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CliSim, ListShowsEachHeadsetAsItIs)
{
    ASSERT_TRUE(sim.Ok("@2 set dsp1 invalid"));
    ASSERT_TRUE(sim.Ok("@3 set mcu 01.01.06"));
    ASSERT_TRUE(sim.Ok("@3 set dsp2 01.01.00.06"));
    const CliRun run = Cli({QStringLiteral("list"), QStringLiteral("--json")});
    const QJsonArray headsets = QJsonDocument::fromJson(run.out.toUtf8()).object().value("headsets").toArray();
    ASSERT_EQ(headsets.size(), 3);
    const QJsonObject h2 = headsets[1].toObject();
    EXPECT_EQ(h2.value("node").toString(), "/dev/hidraw1");
    EXPECT_EQ(h2.value("port").toString(), SimControl::Port(QStringLiteral("3")));
    EXPECT_EQ(h2.value("serial").toString(), kSerial2);
    EXPECT_EQ(h2.value("mcu").toString(), "01.01.04");
    EXPECT_FALSE(h2.value("dsp").toArray()[0].toObject().value("valid").toBool());
    EXPECT_TRUE(h2.value("dsp").toArray()[0].toObject().value("version").isNull());
    // The invalid image is the one to overwrite.
    EXPECT_EQ(h2.value("due").toObject().value("dsp_slot").toInt(), 1);
    const QJsonObject h3 = headsets[2].toObject();
    EXPECT_FALSE(h3.value("due").toObject().value("mcu").toBool());
    EXPECT_FALSE(h3.value("due").toObject().value("dsp").toBool());

    // The same as a table.
    const CliRun table = Cli({QStringLiteral("list")});
    EXPECT_TRUE(table.out.contains(QRegularExpression("\n" + QRegularExpression::escape(SimControl::ShownPort(QStringLiteral("3"))) + " +/dev/hidraw1 +QZ7 +QZ7-00012345-2 +01.01.04 +invalid +01.01.00.04 +MCU, DSP slot 1")))
        << table.out.toStdString();
    EXPECT_TRUE(table.out.contains(QRegularExpression("/dev/hidraw2 .* up to date\n"))) << table.out.toStdString();
}

// Three at once, a fault on one: the others are installed, the failed one is
// named, and the status is 1.
TEST_F(CliSim, ParallelUpdateWithAFaultOnOne)
{
    ASSERT_TRUE(sim.Ok("@2 fault nak@dsp:data#100"));
    const CliRun run = Cli({QStringLiteral("update"), QStringLiteral("--all"), QStringLiteral("--yes"), QStringLiteral("--json")});
    EXPECT_EQ(run.status, 1) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(run.Result(kSerial1).value("result").toString(), "installed");
    EXPECT_EQ(run.Result(kSerial2).value("result").toString(), "dsp-failure");
    EXPECT_EQ(run.Result(kSerial2).value("message").toString(),
              "Firmware Upgrade Failure. DSP firmware upgrade failure.");
    // What to do next, for a script to pass on; nothing after a success.
    EXPECT_EQ(run.Result(kSerial2).value("next_step").toString(),
              "Leave the headset plugged in and run the update again.");
    EXPECT_TRUE(run.Result(kSerial1).value("next_step").isNull());
    EXPECT_EQ(run.Result(kSerial3).value("result").toString(), "installed");
    EXPECT_EQ(Mcu(1), "01.01.06");
    EXPECT_EQ(Mcu(2), "01.01.04"); // the DSP failed first: its MCU was never touched
    EXPECT_EQ(Mcu(3), "01.01.06");
    const QJsonObject summary = run.Lines().back();
    EXPECT_EQ(summary.value("event").toString(), "summary");
    EXPECT_EQ(summary.value("installed").toInt(), 2);
    EXPECT_EQ(summary.value("failed").toInt(), 1);
    // Progress lines came for the headsets, with their serials.
    int progress = 0;
    for (const QJsonObject &o : run.Lines())
        progress += o.value("event").toString() == QLatin1String("progress");
    EXPECT_GE(progress, 3);
}

TEST_F(CliSim, OneUnpluggedDuringAParallelUpdate)
{
    ASSERT_TRUE(sim.Ok("@3 fault unplug@dsp:data#200"));
    const CliRun run = Cli({QStringLiteral("update"), QStringLiteral("--all"), QStringLiteral("--yes"), QStringLiteral("--json")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.Result(kSerial1).value("result").toString(), "installed");
    EXPECT_EQ(run.Result(kSerial2).value("result").toString(), "installed");
    EXPECT_EQ(run.Result(kSerial3).value("result").toString(), "disconnected");
    // Its versions are not known any more: none is told, least of all the
    // one from before the install.
    EXPECT_TRUE(run.Result(kSerial3).value("mcu").isNull()) << run.out.toStdString();
    const QJsonObject shape = run.Result(kSerial3).value("headset").toObject();
    EXPECT_FALSE(shape.value("readable").toBool());
    EXPECT_EQ(shape.value("serial").toString(), kSerial3);
    EXPECT_TRUE(shape.value("dsp").toArray()[1].toObject().value("version").isNull());
    EXPECT_EQ(run.Result(kSerial1).value("mcu").toString(), "01.01.06");
    EXPECT_EQ(Mcu(1), "01.01.06");
    EXPECT_EQ(Mcu(2), "01.01.06");
}

// A headset unplugged while list reads it left: it is told as such, not as
// one that does not answer.
TEST_F(CliSim, UnpluggedWhileListedIsToldDisconnected)
{
    ASSERT_TRUE(sim.Ok("@2 fault unplug@mcu:version"));
    const CliRun run = Cli({QStringLiteral("list")});
    EXPECT_EQ(run.status, 1) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("(/dev/hidraw1) was unplugged while it was read")))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("Unplug the headset"))) << run.err.toStdString();
}

struct RefusalCase
{
    const char *name;
    QStringList args;
    bool terminal;
    const char *input;
    int status;
    const char *says;
    const char *reason; // of the JSON summary
    std::vector<std::string> requests = {}; // to the simulator first
};

class Refusals : public CliSim, public ::testing::WithParamInterface<RefusalCase>
{
};

// Refused: nothing written to any headset, the reason said on standard
// error (or the terminal) and nothing on standard output; with --json, the
// JSON lines end in a summary that gives the reason.
TEST_P(Refusals, NothingIsWritten)
{
    const RefusalCase &c = GetParam();
    for (const std::string &r : c.requests)
        ASSERT_TRUE(sim.Ok(r)) << r;
    const CliRun run = Cli(c.args, c.terminal, c.input);
    EXPECT_EQ(run.status, c.status) << run.out.toStdString() << run.err.toStdString();
    // The table names the ports of the first USB controller; this
    // simulator's may be another.
    const QString says = QString::fromLatin1(c.says).replace(QStringLiteral("00:14.0-"), SimControl::ShownPort(QString()));
    EXPECT_TRUE((run.err + run.tty).contains(says)) << (run.err + run.tty).toStdString();
    EXPECT_EQ(run.out.toStdString(), "");

    const CliRun json = Cli(c.args + QStringList{QStringLiteral("--json")}, c.terminal, c.input);
    EXPECT_EQ(json.status, c.status);
    ASSERT_FALSE(json.Lines().empty()) << json.err.toStdString();
    const QJsonObject summary = json.Lines().back();
    EXPECT_EQ(summary.value("event").toString(), "summary") << json.out.toStdString();
    EXPECT_EQ(summary.value("reason").toString().toStdString(), c.reason) << json.out.toStdString();
    EXPECT_EQ(summary.value("installed").toInt(-1) + summary.value("failed").toInt(-1), 0);
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(DataPackets(k), 0) << "headset " << k;
}

// Headset 2 unreadable at once for the two readings of a refusal case (its
// model's reply cut: a fault fires once), not after a silent one's 5 s.
const std::vector<std::string> kUnreadableTwice = {"@2 fault short=0@mcu:model#1", "@2 fault short=0@mcu:model#2"};

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        RefusalCase{"no_terminal_without_yes", {"update", "--all"}, false, "", 2, "standard input is not a terminal",
                    "no-terminal"},
        RefusalCase{"several_without_choice", {"update", "--yes"}, false, "", 2, "3 headsets are attached",
                    "several-headsets"},
        RefusalCase{"unknown_serial", {"update", "--serial", "QZ7-NONE", "--yes"}, false, "", 3,
                    "no attached headset has the serial number QZ7-NONE", "no-such-serial"},
        RefusalCase{"serial_of_two", {"update", "--serial", "QZ7-00012345-2", "--yes"}, false, "", 2,
                    "2 attached headsets have the serial number QZ7-00012345-2", "serial-not-unique",
                    {"@3 set serial QZ7-00012345-2"}},
        RefusalCase{"no_headset", {"update", "--yes"}, false, "", 3, "no Talvo QZ7 headset is attached",
                    "no-headset", {"@1 unplug", "@2 unplug", "@3 unplug"}},
        // Not answered yes: a status of its own, not that of a wrong command line.
        RefusalCase{"answered_no", {"update", "--all"}, true, "n\n", 4, "Nothing was installed.", "declined"},
        // The serial number may be that of a headset that could not be read:
        // that one is named, with its port and why.
        RefusalCase{"serial_maybe_the_unreadable_one", {"update", "--serial", "QZ7-NONE", "--yes"}, false, "", 1,
                    "the headset on port 00:14.0-3 (/dev/hidraw1) could not be read: Unable to communicate with "
                    "headset. Unplug the headset, plug it back in and run the command again.",
                    "unreadable", kUnreadableTwice},
        // The question names, before the headsets it would install on, the
        // one that could not be read, with its port and why.
        RefusalCase{"question_names_the_unreadable_one", {"update", "--all"}, true, "n\n", 4,
                    "1 headset could not be read and will not be updated:\n  (not read)      port 00:14.0-3  could not "
                    "be read: Unable to communicate with headset. Unplug the headset, plug it back in and run the "
                    "command again.\nInstall MCU 01.01.06 and DSP 01.01.00.06 on 2 headsets:\n",
                    "declined", kUnreadableTwice},
        RefusalCase{"no_answer", {"update", "--all"}, true, "", 4, "[y/N]", "declined"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CliSim, SerialChoosesOneHeadsetAndTheTerminalIsAsked)
{
    const CliRun run = Cli({QStringLiteral("update"), QStringLiteral("--serial"), kSerial2, QStringLiteral("--json")}, true, "y\n");
    EXPECT_EQ(run.status, 0) << run.out.toStdString() << run.err.toStdString();
    // Asked on the terminal: standard output holds JSON lines only.
    EXPECT_TRUE(run.tty.startsWith(QStringLiteral("Install MCU 01.01.06 and DSP 01.01.00.06 on 1 headset:\n  ") +
                                   kSerial2 + QStringLiteral("  port ") + SimControl::ShownPort(QStringLiteral("3")) + QStringLiteral("\nDo not unplug a headset")))
        << run.tty.toStdString();
    for (const QString &line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        EXPECT_EQ(QJsonDocument::fromJson(line.toUtf8()).object().value("schema").toInt(), 1) << line.toStdString();
    EXPECT_EQ(run.Result(kSerial2).value("result").toString(), "installed");
    EXPECT_EQ(Mcu(1), "01.01.05");
    EXPECT_EQ(Mcu(2), "01.01.06");
    EXPECT_EQ(Mcu(3), "01.01.03");
    // Nothing is due any more.
    EXPECT_EQ(Cli({QStringLiteral("update"), QStringLiteral("--serial"), kSerial2}).status, 0);
    EXPECT_EQ(DataPackets(2), 8838 + 2839);
}

// The issue's own case, the tool run as a program: just back from its
// restart, the headset misses the first query of its reading back. It is
// read again (a new reading) within the restart's bound: installed, exit 0,
// on record as installed.
TEST_F(CliSim, ReadBackMissedOnceIsReadAgain)
{
    OwnHistory history;
    ASSERT_TRUE(sim.Ok("@1 fault noreply@mcu:model#2"));
    QProcess tool;
    StartApart(tool, QStringLiteral(TALVO_CLI),
               {QStringLiteral("update"), QStringLiteral("--serial"), kSerial1, QStringLiteral("--yes"),
                QStringLiteral("--json")});
    ASSERT_TRUE(tool.waitForFinished(120000));
    CliRun run;
    run.status = tool.exitCode();
    run.out = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_EQ(run.status, 0) << run.out.toStdString();
    const QJsonObject result = run.Result(kSerial1);
    EXPECT_EQ(result.value("result").toString(), "installed") << run.out.toStdString();
    EXPECT_TRUE(result.value("next_step").isNull());
    EXPECT_EQ(result.value("mcu").toString(), "01.01.06");
    EXPECT_EQ(Mcu(1), "01.01.06");
    const std::vector<UpdateRecord> records = history.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].outcome, "installed");
    EXPECT_EQ(records[0].mcuAfter, "01.01.06");
}

// A headset that never answers a whole reading again is read again until
// the restart's bound is up, then told as installed, not confirmed: never a
// failure to communicate for what was sent and acknowledged.
TEST_F(CliSim, ReadBackNeverWholeIsUnconfirmed)
{
    OwnHistory history;
    ASSERT_TRUE(sim.Ok("@1 fault short=8@mcu:serial#2+"));
    // Read again for 3 s, not a minute.
    returnTimeoutMs = 3000;
    const CliRun run = Cli({QStringLiteral("update"), QStringLiteral("--serial"), kSerial1, QStringLiteral("--yes"),
                            QStringLiteral("--json")});
    EXPECT_EQ(run.status, 1) << run.out.toStdString();
    const QJsonObject result = run.Result(kSerial1);
    EXPECT_EQ(result.value("result").toString(), "unconfirmed") << run.out.toStdString();
    EXPECT_TRUE(result.value("message").toString().startsWith(QStringLiteral("Installed, not confirmed")));
    EXPECT_TRUE(result.value("next_step").toString().startsWith(QStringLiteral("Run talvo-qz7 check")));
    EXPECT_TRUE(result.value("mcu").isNull()) << "a version from before told as the headset's";
    EXPECT_GE(State(1).value("commands").toObject().value("mcu.serial").toInt(), 3) << "read again";
    EXPECT_EQ(Mcu(1), "01.01.06");
    const std::vector<UpdateRecord> records = history.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].outcome, "unconfirmed");
    EXPECT_TRUE(records[0].mcuAfter.isEmpty());
}

// The result names the node the headset came back on from its restart,
// here another than before, and the MCU version read back.
TEST_F(CliSim, ResultNamesTheNodeTheHeadsetEndsOn)
{
    bool taken = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const QJsonObject state = State(1);
        if (taken || state.value("commands").toObject().value("mcu.finish").toInt() < 1 ||
            state.value("plugged").toBool())
            return;
        taken = true;
        EXPECT_TRUE(sim.Ok("@1 plug 5"));
    });
    probe.start(5);
    const CliRun run =
        Cli({QStringLiteral("update"), QStringLiteral("--serial"), kSerial1, QStringLiteral("--yes"), QStringLiteral("--json")});
    probe.stop();
    ASSERT_TRUE(taken);
    EXPECT_EQ(run.status, 0) << run.out.toStdString();
    const QJsonObject result = run.Result(kSerial1);
    EXPECT_EQ(result.value("result").toString(), "installed") << run.out.toStdString();
    EXPECT_EQ(State(1).value("node").toString(), "/dev/hidraw5");
    EXPECT_EQ(result.value("node").toString(), "/dev/hidraw5");
    // Its port is where it was plugged in all along.
    EXPECT_EQ(result.value("port").toString(), SimControl::Port(QStringLiteral("1")));
    EXPECT_EQ(result.value("headset").toObject().value("port").toString(), SimControl::Port(QStringLiteral("1")));
    EXPECT_EQ(result.value("mcu").toString(), "01.01.06");
}

// Two headsets restarting at once come back swapped: headset 2 on the node
// headset 1 had, headset 1 on another. Each result names the node its own
// headset is on, and the version read back from it.
TEST_F(CliSim, HeadsetsSwappedInTheRestartAreEachNamedRight)
{
    ASSERT_TRUE(sim.Ok("@3 unplug"));
    for (int k = 1; k <= 2; ++k)
        ASSERT_TRUE(sim.Ok("@" + std::to_string(k) + " set reboot-ms 4000"));
    bool swapped = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (swapped)
            return;
        const QJsonObject one = State(1), two = State(2);
        const auto restarting = [](const QJsonObject &s) {
            return s.value("commands").toObject().value("mcu.finish").toInt() >= 1 && !s.value("plugged").toBool();
        };
        if (!restarting(one) || !restarting(two))
            return;
        swapped = true;
        EXPECT_TRUE(sim.Ok("@2 plug 0"));
        EXPECT_TRUE(sim.Ok("@1 plug 3"));
    });
    probe.start(5);
    const CliRun run =
        Cli({QStringLiteral("update"), QStringLiteral("--all"), QStringLiteral("--yes"), QStringLiteral("--json")});
    probe.stop();
    ASSERT_TRUE(swapped);
    EXPECT_EQ(run.status, 0) << run.out.toStdString() << run.err.toStdString();
    for (int k = 1; k <= 2; ++k) {
        const QJsonObject result = run.Result(k == 1 ? kSerial1 : kSerial2);
        EXPECT_EQ(result.value("result").toString(), "installed") << run.out.toStdString();
        EXPECT_EQ(result.value("node").toString(), State(k).value("node").toString()) << "headset " << k;
        EXPECT_EQ(result.value("mcu").toString(), "01.01.06");
    }
}

// Every update goes on record: what was read before, the release, the slot
// written, the outcome and what was read back, exactly.
TEST_F(CliSim, UpdateIsRecordedWithItsVersionsBeforeAndAfter)
{
    OwnHistory history;
    // Its second DSP slot holds no valid image: that is known, and kept as
    // "invalid", not as a slot not read.
    ASSERT_TRUE(sim.Ok("@1 set dsp2 invalid"));
    const QJsonObject before = State(1);
    const CliRun run = Cli({QStringLiteral("update"), QStringLiteral("--serial"), kSerial1, QStringLiteral("--yes")});
    ASSERT_EQ(run.status, 0) << run.out.toStdString() << run.err.toStdString();
    const QJsonObject after = State(1);
    const std::vector<UpdateRecord> records = history.Records();
    ASSERT_EQ(records.size(), 1u);
    const UpdateRecord &r = records[0];
    EXPECT_EQ(r.frontEnd, "command-line");
    EXPECT_EQ(r.serial, kSerial1);
    EXPECT_EQ(r.model, before.value("model").toString());
    EXPECT_FALSE(r.port.isEmpty());
    EXPECT_EQ(r.mcuBefore, before.value("mcu").toString());
    EXPECT_EQ(r.dsp1Before, before.value("dsp").toArray()[0].toObject().value("version").toString());
    EXPECT_EQ(r.dsp2Before, "invalid");
    EXPECT_EQ(r.releaseMcu, "01.01.06");
    EXPECT_EQ(r.releaseDsp, "01.01.00.06");
    EXPECT_EQ(r.outcome, "installed");
    EXPECT_EQ(r.mcuAfter, after.value("mcu").toString());
    EXPECT_EQ(r.mcuAfter, "01.01.06");
    EXPECT_EQ(r.dsp1After, after.value("dsp").toArray()[0].toObject().value("version").toString());
    EXPECT_EQ(r.dsp2After, after.value("dsp").toArray()[1].toObject().value("version").toString());
    EXPECT_EQ(r.slotWritten, 2);
    EXPECT_EQ(r.dsp2After, "01.01.00.06");
    EXPECT_GT(r.durationMs, 0);
    EXPECT_FALSE(r.utilityVersion.isEmpty());
}

// A tool killed during the DSP transfer never completes its record: it
// reads as interrupted afterwards.
TEST_F(CliSim, KilledDuringTheTransferIsRecordedAsInterrupted)
{
    OwnHistory history;
    QProcess tool;
    ASSERT_TRUE(UpdateInTheDspTransfer(tool));
    ::kill(pid_t(tool.processId()), SIGKILL);
    ASSERT_TRUE(tool.waitForFinished(10000));
    const std::vector<UpdateRecord> records = history.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].outcome, "interrupted");
    EXPECT_EQ(records[0].serial, kSerial1);
    EXPECT_TRUE(records[0].mcuAfter.isEmpty());
}

// A history that cannot be read as one is never a precondition: the update
// installs, a warning names the file, and the file is left byte for byte.
TEST_F(CliSim, DamagedHistoryWarnsAndTheUpdateInstalls)
{
    OwnHistory history;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(history.Path()).path()));
    const QByteArray junk("this is not an SQLite file\n\x01\x02\x03", 30);
    {
        QFile file(history.Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(junk);
    }
    const CliRun run = Cli({QStringLiteral("update"), QStringLiteral("--serial"), kSerial1, QStringLiteral("--yes")});
    EXPECT_EQ(run.status, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(Mcu(1), "01.01.06");
    EXPECT_TRUE(run.err.contains(QStringLiteral("warning: ")) && run.err.contains(history.Path()))
        << run.err.toStdString();
    QFile file(history.Path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), junk);
}

// Another program holds the update history (an sqlite3 session in a
// transaction) while every headset is updated: the tool names the file and
// the cause once, whichever headsets meet it, and installs them all.
TEST_F(CliSim, HeldHistoryIsToldOnceWithItsCause)
{
    OwnHistory history;
    QProcess session;
    ASSERT_TRUE(HoldHistory(session, history.Path())) << session.readAllStandardError().toStdString();
    QProcess tool;
    StartApart(tool, QStringLiteral(TALVO_CLI), {QStringLiteral("update"), QStringLiteral("--all"), QStringLiteral("--yes")});
    ASSERT_TRUE(tool.waitForFinished(120000));
    session.kill();
    session.waitForFinished();
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    EXPECT_EQ(tool.exitCode(), 0) << err.toStdString();
    EXPECT_EQ(err.count(QStringLiteral("warning: ")), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("is held by another program"))) << err.toStdString();
    EXPECT_TRUE(err.contains(history.Path())) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("free space"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("It is kept"))) << err.toStdString();
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(Mcu(k), "01.01.06") << "headset " << k;
    // Kept, and written by the next program once the history is free: each
    // install as installed, not interrupted.
    QProcess reader;
    reader.start(QStringLiteral(TALVO_CLI), {QStringLiteral("history"), QStringLiteral("--json")});
    ASSERT_TRUE(reader.waitForFinished(30000));
    QStringList outcomes;
    for (const QJsonValue &r :
         QJsonDocument::fromJson(reader.readAllStandardOutput()).object().value(QStringLiteral("records")).toArray())
        outcomes << r.toObject().value(QStringLiteral("outcome")).toString();
    EXPECT_EQ(outcomes, QStringList(3, QStringLiteral("installed")));
}

// The host's word on the restart lost: the tool's device monitor hears
// nothing of the headset leaving and coming back. Under the simulator that
// happens when another program's monitor takes the socket's name (both got
// the same descriptor number) and that program ends; here the names of the
// monitors' sockets are taken away during the DSP transfer. The update
// finds the headset back at its port and installs.
TEST_F(CliSim, UpdateInstallsWhenTheRestartIsNotTold)
{
    QProcess tool;
    ASSERT_TRUE(UpdateInTheDspTransfer(tool));
    const QDir events(qEnvironmentVariable("UMOCKDEV_DIR"));
    int removed = 0;
    for (const QString &name : events.entryList({QStringLiteral("event*")}, QDir::System))
        removed += QFile::remove(events.filePath(name)) ? 1 : 0;
    ASSERT_GT(removed, 0) << "no monitor socket in " << events.path().toStdString();
    ASSERT_TRUE(tool.waitForFinished(90000));
    CliRun run;
    run.status = tool.exitCode();
    run.out = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_EQ(run.status, 0) << run.out.toStdString() << tool.readAllStandardError().toStdString();
    EXPECT_EQ(run.Result(kSerial1).value("result").toString(), "installed") << run.out.toStdString();
    EXPECT_EQ(Mcu(1), "01.01.06");
}

// Another program that holds a headset only for a moment (a reader, here
// flock(1) holding its node as one exchange does) is waited for: the update
// installs.
TEST_F(CliSim, ReaderHoldingTheHeadsetBrieflyIsWaitedFor)
{
    QProcess reader;
    reader.start(QStringLiteral("flock"), {QStringLiteral("-s"), QStringLiteral("/dev/hidraw0"), QStringLiteral("sleep"),
                                           QStringLiteral("0.7")});
    ASSERT_TRUE(reader.waitForStarted());
    QThread::msleep(200);
    const CliRun run = Cli({QStringLiteral("update"), QStringLiteral("--serial"), kSerial1, QStringLiteral("--yes"), QStringLiteral("--json")});
    EXPECT_EQ(run.status, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(run.Result(kSerial1).value("result").toString(), "installed") << run.out.toStdString();
    EXPECT_EQ(Mcu(1), "01.01.06");
    reader.waitForFinished();
}

// A reader waiting out its time-out on a query the headset leaves
// unanswered holds the headset for that whole exchange (5 s): an update
// started meanwhile waits for it, and installs. Nobody was updating it.
TEST_F(CliSim, ReaderOnAnUnansweredQueryIsWaitedFor)
{
    ASSERT_TRUE(sim.Ok("@1 fault noreply@mcu:model"));
    QProcess reader;
    reader.start(QStringLiteral(TALVO_CLI), {QStringLiteral("list"), QStringLiteral("--json")});
    ASSERT_TRUE(reader.waitForStarted());
    ASSERT_TRUE(WaitFor([&] { return State(1).value("commands").toObject().value("mcu.model").toInt() >= 1; }));
    const CliRun run = Cli({QStringLiteral("update"), QStringLiteral("--serial"), kSerial1, QStringLiteral("--yes"),
                            QStringLiteral("--json")});
    EXPECT_EQ(run.status, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(run.Result(kSerial1).value("result").toString(), "installed") << run.out.toStdString();
    EXPECT_EQ(Mcu(1), "01.01.06");
    if (reader.state() != QProcess::NotRunning)
        ASSERT_TRUE(reader.waitForFinished(30000));
    EXPECT_EQ(reader.exitCode(), 1) << "the reader's own reading failed";
}

// Two programs listing the headsets again and again beside an update: no
// reading ever waits past its deadline, whatever the other programs read
// (a reader that lost its reply to another's read sat in read() for good,
// holding the headset, and the update's read-back then failed), and every
// headset is installed and read back, round after round. (The cause, a
// read at opening while another program exchanged with the headset, and
// the guard, a node read without blocking, are tested at the link.)
TEST_F(CliSim, ReadersBesideAnUpdateAllReturnAndItInstalls)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString stop = dir.filePath(QStringLiteral("stop")), stuck = dir.filePath(QStringLiteral("stuck"));
    // $0 the tool, $1 the stop file, $2 where a reader that ran into its
    // 20 s bound says so; prints how many readings it made.
    const QString loop = QStringLiteral(
        "n=0; while [ ! -e \"$1\" ]; do timeout 20 \"$0\" list --json >/dev/null 2>&1; s=$?; n=$((n + 1)); "
        "[ $s = 124 ] && echo stuck >>\"$2\"; done; echo $n");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(sim.Ok("reset"));
        for (int k = 1; k <= 3; ++k)
            ASSERT_TRUE(sim.Ok("@" + std::to_string(k) + " set reboot-ms 300"));
        QFile::remove(stop);
        QProcess readers[2];
        for (QProcess &reader : readers) {
            StartApart(reader, QStringLiteral("bash"),
                       {QStringLiteral("-c"), loop, QStringLiteral(TALVO_CLI), stop, stuck});
            ASSERT_TRUE(reader.waitForStarted());
        }
        QThread::msleep(300);
        // Its descriptors apart from the readers' too (the simulation's limit
        // is about 100).
        QProcess update;
        StartApart(update, QStringLiteral(TALVO_CLI),
                   {QStringLiteral("update"), QStringLiteral("--all"), QStringLiteral("--yes"), QStringLiteral("--json")},
                   96);
        ASSERT_TRUE(update.waitForFinished(120000));
        QFile(stop).open(QIODevice::WriteOnly);
        for (QProcess &reader : readers) {
            ASSERT_TRUE(reader.waitForFinished(30000)) << "a reader did not end";
            EXPECT_GT(reader.readAllStandardOutput().trimmed().toInt(), 0);
        }
        const QString out = QString::fromUtf8(update.readAllStandardOutput());
        EXPECT_EQ(update.exitCode(), 0) << out.toStdString() << update.readAllStandardError().toStdString();
        EXPECT_FALSE(QFile::exists(stuck)) << "a reading ran into its 20 s bound";
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(Mcu(k), "01.01.06") << "headset " << k;
        EXPECT_EQ(out.count(QStringLiteral("\"result\":\"installed\"")), 3) << out.toStdString();
    }
}

// The characters of TEXT that a terminal would act on: C0 controls but the
// line end, DEL, C1 controls and format characters; written out as "U+XXXX".
std::string Acting(const QString &text)
{
    QStringList found;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\n') || (u >= 0x7F && u <= 0x9F) || c.category() == QChar::Other_Format)
            found << QStringLiteral("U+%1").arg(uint(u), 4, 16, QLatin1Char('0'));
    }
    return found.join(QLatin1Char(' ')).toStdString();
}

// A headset whose model and serial number hold escape sequences (clear the
// screen, set the window title), a carriage return, BEL, DEL, a C1 CSI and a
// bidi override, each within the device's 16 bytes: the table, the question,
// the progress and the result lines show them written out, and not one of
// those characters reaches the terminal; the JSON keeps the text exact, with
// DEL and C1 as \u escapes.
TEST_F(CliSim, DeviceTextNeverActsOnTheTerminal)
{
    const std::string model = "\x1b]0;pwn\x07\x7f\x1b[2J\xe2\x80\x8b"; // ..., U+200B
    const std::string serial = "A\x1b[8m\rB\xe2\x80\xae\xc2\x9b" "1";  // ..., U+202E, U+009B
    const QString shownModel = QStringLiteral("\\x1b]0;pwn\\x07\\x7f\\x1b[2J\\u200b");
    const QString shownSerial = QStringLiteral("A\\x1b[8m\\x0dB\\u202e\\x9b1");
    ASSERT_TRUE(sim.Ok("@1 set model " + model));
    ASSERT_TRUE(sim.Ok("@1 set serial " + serial));
    // Only headset 1 is due.
    for (const char *r : {"@2 set mcu 01.01.07", "@2 set dsp1 01.01.00.06", "@3 set mcu 01.01.06",
                          "@3 set dsp1 01.01.00.07"})
        ASSERT_TRUE(sim.Ok(r)) << r;

    const CliRun list = Cli({QStringLiteral("list")});
    EXPECT_EQ(list.status, 0) << list.err.toStdString();
    EXPECT_EQ(Acting(list.out + list.err), "") << list.out.toStdString();
    EXPECT_TRUE(list.out.contains(QStringLiteral("/dev/hidraw0  ") + shownModel + QStringLiteral("  ") + shownSerial))
        << list.out.toStdString();

    const CliRun json = Cli({QStringLiteral("list"), QStringLiteral("--json")});
    EXPECT_EQ(Acting(json.out), "") << json.out.toStdString();
    EXPECT_TRUE(json.out.contains(QStringLiteral("\\u007f"))) << json.out.toStdString();
    EXPECT_TRUE(json.out.contains(QStringLiteral("\\u202e\\u009b1"))) << json.out.toStdString();
    const QJsonObject h1 = QJsonDocument::fromJson(json.out.toUtf8()).object().value("headsets").toArray()[0].toObject();
    EXPECT_EQ(h1.value("model").toString(), QString::fromStdString(model));
    EXPECT_EQ(h1.value("serial").toString(), QString::fromStdString(serial));

    // The question on the terminal, answered no.
    const CliRun asked = Cli({QStringLiteral("update"), QStringLiteral("--all")}, true, "n\n", true);
    EXPECT_EQ(asked.status, 4) << asked.out.toStdString() << asked.err.toStdString();
    EXPECT_TRUE(asked.tty.contains(QStringLiteral("on 1 headset:\n  ") + shownSerial + QStringLiteral("  port ") + SimControl::ShownPort(QStringLiteral("1")) + QStringLiteral("\n")))
        << asked.tty.toStdString();
    // The tool's own line control only: the line that said it was reading,
    // taken back.
    EXPECT_EQ(Acting(QString(asked.out + asked.err + asked.tty).remove(QStringLiteral("\r\x1b[2K"))), "")
        << asked.tty.toStdString();

    // The progress and result lines as a terminal gets them, with every
    // headset up to date (an install would restart the simulated headset,
    // whose USB records cannot carry such a serial number): only the tool's
    // own line controls (go up N lines; to the line's start and clear it)
    // may be there.
    ASSERT_TRUE(sim.Ok("@1 set mcu 01.01.06"));
    ASSERT_TRUE(sim.Ok("@1 set dsp2 01.01.00.06"));
    const CliRun update = Cli({QStringLiteral("update"), QStringLiteral("--all"), QStringLiteral("--yes")}, false, "", true);
    EXPECT_EQ(update.status, 0) << update.out.toStdString() << update.err.toStdString();
    EXPECT_TRUE(update.out.contains(shownSerial + QLatin1Char(' ') + SimControl::ShownPort(QStringLiteral("1")) + QStringLiteral("  MCU   0 %"))) << update.out.toStdString();
    EXPECT_TRUE(update.out.contains(shownSerial + QStringLiteral("  ") + SimControl::ShownPort(QStringLiteral("1")) + QStringLiteral("  Your Firmware is Up-To-Date.")))
        << update.out.toStdString();
    QString text = update.out + update.err;
    text.remove(QRegularExpression(QStringLiteral("\x1b\\[[0-9]+A|\r\x1b\\[2K")));
    EXPECT_EQ(Acting(text), "") << update.out.toStdString();
}

// Lines are drawn again in place only on a terminal with a row for each
// headset and one to spare: on a shorter one the cursor could not go back
// up to the first, and a line is written at each step instead.
TEST_F(CliSim, ProgressInPlaceOnlyWhereTheTerminalHasTheRows)
{
    for (const std::string &r : kAllCurrent)
        ASSERT_TRUE(sim.Ok(r)) << r;
    const QStringList args{QStringLiteral("update"), QStringLiteral("--all"), QStringLiteral("--yes")};
    for (const auto &[rows, inPlace] : {std::pair{0, true}, std::pair{5, true}, std::pair{4, false}, std::pair{3, false}}) {
        const CliRun run = Cli(args, false, "", true, rows);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.out.contains(QStringLiteral("\x1b[")), inPlace) << rows << ": " << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("0 installed, 3 up to date, 0 failed.\n"))) << run.out.toStdString();
        EXPECT_EQ(run.out.count(QStringLiteral("Your Firmware is Up-To-Date.")), 3) << run.out.toStdString();
    }
}

// One writer per headset: while another program's download runs on a
// headset, the tool neither reads it (a request between the download's
// request and its reply would be taken for that reply) nor writes to it; it
// says the headset is busy and updates the others.
TEST_F(CliSim, HeadsetUnderAnotherDownloadIsBusy)
{
    // The windows on headset 1, in the middle of a download: they hold its
    // node as a download does from its first request to its end.
    CCommands windows;
    ASSERT_EQ(windows.ConnectHeadset(), 1);
    ASSERT_EQ(windows.m_pUSB->LockForWriting(), DeviceLock::Result::Locked);
    const QJsonObject before = State(1).value("commands").toObject();

    // Another process, as a second program is, its descriptors apart from
    // this one's: both follow their headsets' device events.
    QProcess tool;
    StartApart(tool, QStringLiteral(TALVO_CLI),
               {QStringLiteral("update"), QStringLiteral("--all"), QStringLiteral("--yes"), QStringLiteral("--json")});
    ASSERT_TRUE(tool.waitForFinished(60000));
    CliRun run;
    run.status = tool.exitCode();
    run.out = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_EQ(run.status, 1) << run.out.toStdString();
    EXPECT_EQ(run.Result(QStringLiteral("/dev/hidraw0")).value("result").toString(), "busy") << run.out.toStdString();
    EXPECT_EQ(run.Result(QStringLiteral("/dev/hidraw0")).value("message").toString(),
              "Firmware Upgrade Failure. Another program is updating this headset. Nothing was installed.");
    EXPECT_EQ(run.Result(QStringLiteral("/dev/hidraw0")).value("next_step").toString(),
              "Run the update again once the other program has finished.");
    EXPECT_EQ(run.Result(kSerial2).value("result").toString(), "installed");
    EXPECT_EQ(run.Result(kSerial3).value("result").toString(), "installed");

    // Reading stays allowed: the list names it busy, and check says so as
    // its own status, naming the headset and what to do.
    // (The others are up to date now.)
    const CliRun check = Cli({QStringLiteral("check"), QStringLiteral("--json")});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(QJsonDocument::fromJson(check.out.toUtf8()).object().value("status").toString(), "busy")
        << check.out.toStdString();
    const CliRun checkText = Cli({QStringLiteral("check")});
    EXPECT_TRUE(checkText.err.contains(QStringLiteral("the headset on port ") + SimControl::ShownPort(QStringLiteral("1")) + QStringLiteral(" (/dev/hidraw0) is busy: another program is "
                                                      "updating it. Run the command again once it has finished.")))
        << checkText.err.toStdString();
    EXPECT_TRUE(checkText.out.endsWith(QStringLiteral("\n0 due, 2 up to date, 0 unreadable, 1 busy.\n")))
        << checkText.out.toStdString();
    const CliRun list = Cli({QStringLiteral("list"), QStringLiteral("--json")});
    EXPECT_EQ(list.status, 1);
    const QJsonObject h1 = QJsonDocument::fromJson(list.out.toUtf8()).object().value("headsets").toArray()[0].toObject();
    EXPECT_TRUE(h1.value("busy").toBool()) << list.out.toStdString();
    // Not one request of the others reached it; the windows' own still do.
    EXPECT_EQ(State(1).value("commands").toObject(), before);
    std::uint8_t serial[16] = {};
    EXPECT_EQ(windows.GetSerialNumber(serial), 1);
    // Asked for by its serial number, which cannot be read now: busy, not
    // absent.
    const CliRun bySerial =
        Cli({QStringLiteral("update"), QStringLiteral("--serial"), kSerial1, QStringLiteral("--yes")});
    EXPECT_EQ(bySerial.status, 1) << bySerial.err.toStdString();
    EXPECT_TRUE(bySerial.err.contains(QStringLiteral("busy"))) << bySerial.err.toStdString();
    EXPECT_FALSE(bySerial.err.contains(QStringLiteral("no attached headset"))) << bySerial.err.toStdString();

    // Once the download is over, the tool reads and updates it.
    windows.m_pUSB->UnlockWriting();
    const CliRun after = Cli({QStringLiteral("update"), QStringLiteral("--serial"), kSerial1, QStringLiteral("--yes")});
    EXPECT_EQ(after.status, 0) << after.out.toStdString();
    EXPECT_EQ(Mcu(1), "01.01.06");
}

} // namespace

namespace {

// A headset's port whose lock file cannot be used (here a link someone left
// at its path) is not written to: its own result and next step, and the
// tool says why on standard error, naming the file; the other headsets are
// updated, and the link is left as it was.
TEST_F(CliSim, PortLockThatCannotBeUsedIsToldAndNothingIsWritten)
{
    // Headset 1's port lock: the file a download holds.
    const QString path = PortLock::Folder() + QLatin1Char('/') + PortLock::FileName(SimControl::Port(QStringLiteral("1")));
    {
        CCommands probe;
        ASSERT_EQ(probe.ConnectHeadset(), 1);
        ASSERT_EQ(probe.m_pUSB->LockForWriting(), DeviceLock::Result::Locked);
        DeviceLock other;
        EXPECT_EQ(other.TryLock(path), DeviceLock::Result::InUse) << "not the file of headset 1's port";
        probe.m_pUSB->UnlockWriting();
    }
    QFile::remove(path);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString target = elsewhere.filePath(QStringLiteral("made"));
    ASSERT_TRUE(QFile::link(target, path));
    const QString mcuBefore = Mcu(1);

    const CliRun run =
        Cli({QStringLiteral("update"), QStringLiteral("--all"), QStringLiteral("--yes"), QStringLiteral("--json")});
    const QString left = QFileInfo(path).isSymLink() ? QFile::symLinkTarget(path) : QStringLiteral("(gone)");
    QFile::remove(path);
    EXPECT_EQ(left, target);
    EXPECT_EQ(run.status, 1) << run.out.toStdString() << run.err.toStdString();
    const QJsonObject result = run.Result(QStringLiteral("/dev/hidraw0"));
    EXPECT_EQ(result.value("result").toString(), "no-port-lock") << run.out.toStdString();
    EXPECT_EQ(result.value("next_step").toString(),
              QStringLiteral("Remove %1 as root (sudo rm %1), then run the update again.").arg(path));
    EXPECT_EQ(Mcu(1), mcuBefore);
    const QJsonObject commands = State(1).value("commands").toObject();
    for (const char *start : {"dsp.start", "mcu.start"})
        EXPECT_EQ(commands.value(QLatin1String(start)).toInt(), 0) << start;
    EXPECT_TRUE(run.err.contains(QStringLiteral(": the headset's USB port cannot be locked for the update: ") +
                                 path + QStringLiteral(" is a symbolic link, not a lock file")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Nothing was written to the headset."))) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(run.Result(kSerial2).value("result").toString(), "installed");
    EXPECT_EQ(run.Result(kSerial3).value("result").toString(), "installed");
}

// SIGTERM in the DSP transfer acts as the second Ctrl-C: the tool stops
// after the packet in flight, names the headset it leaves unfinished, ends
// with 143, and the MCU is never touched.
TEST_F(CliSim, TerminatedDuringTheDspTransferStopsAndSaysSo)
{
    OwnHistory history;
    QProcess tool;
    ASSERT_TRUE(UpdateInTheDspTransfer(tool));
    ::kill(pid_t(tool.processId()), SIGTERM);
    ASSERT_TRUE(tool.waitForFinished(20000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 143);
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("stopping after the packet in flight"))) << err.toStdString();
    EXPECT_TRUE(err.contains(kSerial1 + QStringLiteral(" on port ") + SimControl::ShownPort(QStringLiteral("1")) + QStringLiteral(" is not finished (DSP firmware, ")))
        << err.toStdString();
    const QJsonObject commands = State(1).value(QStringLiteral("commands")).toObject();
    EXPECT_EQ(commands.value(QStringLiteral("mcu.data")).toInt(), 0);
    EXPECT_EQ(Mcu(1), "01.01.05");
    const std::vector<UpdateRecord> records = history.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].outcome, "stopped");
}

// A signal to the tool at each phase of an update: the exit status, the
// record the history ends with (as the next program to start finds it),
// and what the headset holds, against each other. SIGTERM stops after the
// packet in flight and within half a second, also while another program
// holds the history before anything was sent (the record is kept and
// written later); SIGHUP never stops an update, and its record is kept all
// the same.
struct SignalCase
{
    const char *name;
    const char *phase;  // dsp, mcu, restart, verify, or record: the history held, nothing sent yet
    int signal;
    int status;         // the tool's
    const char *outcome; // the record's in the end
    const char *mcuHeld;
    const char *fault = nullptr; // for headset 1, before the update
};

void PrintTo(const SignalCase &c, std::ostream *os)
{
    *os << c.name;
}

class Signals : public CliSim, public ::testing::WithParamInterface<SignalCase>
{
};

TEST_P(Signals, ExitRecordAndHeadsetAgree)
{
    const SignalCase &c = GetParam();
    const QString phase = QString::fromLatin1(c.phase);
    OwnHistory history;
    QProcess session;
    if (phase == QLatin1String("record")) {
        ASSERT_TRUE(HoldHistory(session, history.Path())) << session.readAllStandardError().toStdString();
    }
    if (c.fault) {
        ASSERT_TRUE(sim.Ok(std::string("@1 fault ") + c.fault));
    }
    QProcess tool;
    StartApart(tool, QStringLiteral(TALVO_CLI),
               {QStringLiteral("update"), QStringLiteral("--serial"), kSerial1, QStringLiteral("--yes"),
                QStringLiteral("--json")});
    ASSERT_TRUE(tool.waitForStarted());
    QString out;
    const auto saidPhase = [&](const char *name) {
        out += QString::fromUtf8(tool.readAllStandardOutput());
        return out.contains(QStringLiteral("\"phase\":\"%1\"").arg(QLatin1String(name)));
    };
    const auto reached = [&] {
        const QJsonObject commands = State(1).value(QStringLiteral("commands")).toObject();
        if (phase == QLatin1String("dsp"))
            return commands.value(QStringLiteral("dsp.data")).toInt() > 200;
        if (phase == QLatin1String("mcu"))
            return commands.value(QStringLiteral("mcu.data")).toInt() > 200;
        if (phase == QLatin1String("record"))
            return saidPhase("reading");
        return saidPhase(c.phase);
    };
    ASSERT_TRUE(WaitFor(reached, 60000)) << out.toStdString();
    // In the reading back, its first query is left unanswered (the fault);
    // with the history held, the record is being begun.
    if (phase == QLatin1String("verify") || phase == QLatin1String("record"))
        QThread::msleep(1000);
    QElapsedTimer sent;
    sent.start();
    ::kill(pid_t(tool.processId()), c.signal);
    ASSERT_TRUE(tool.waitForFinished(60000));
    const qint64 ended = sent.elapsed();
    out += QString::fromUtf8(tool.readAllStandardOutput());
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), c.status) << out.toStdString() << err.toStdString();
    if (c.signal == SIGTERM) {
        EXPECT_LT(ended, 500 + 300) << "a stop takes at most half a second (and the test's slack)";
    }
    session.kill();
    session.waitForFinished();

    // What the history holds once the next program has started.
    QProcess reader;
    reader.start(QStringLiteral(TALVO_CLI), {QStringLiteral("history"), QStringLiteral("--json")});
    ASSERT_TRUE(reader.waitForFinished(30000));
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QJsonArray records =
        QJsonDocument::fromJson(reader.readAllStandardOutput()).object().value(QStringLiteral("records")).toArray();
    ASSERT_EQ(records.size(), 1) << err.toStdString();
    EXPECT_EQ(records[0].toObject().value(QStringLiteral("outcome")).toString(), c.outcome);
    EXPECT_EQ(records[0].toObject().value(QStringLiteral("serial")).toString(), kSerial1);

    // A headset left restarting finishes its restart.
    ASSERT_TRUE(WaitFor([&] { return State(1).value(QStringLiteral("plugged")).toBool(); }, 10000));
    EXPECT_EQ(Mcu(1), c.mcuHeld);
    if (phase == QLatin1String("record") && c.signal == SIGTERM) {
        EXPECT_EQ(DataPackets(1), 0) << "nothing is sent once stopped";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Phases, Signals,
    ::testing::Values(SignalCase{"term_in_dsp", "dsp", SIGTERM, 143, "stopped", "01.01.05"},
                      SignalCase{"hup_in_dsp", "dsp", SIGHUP, 0, "installed", "01.01.06"},
                      SignalCase{"term_in_mcu", "mcu", SIGTERM, 143, "stopped", "01.01.05"},
                      SignalCase{"term_in_restart", "restart", SIGTERM, 143, "stopped", "01.01.06"},
                      SignalCase{"term_in_read_back", "verify", SIGTERM, 143, "stopped", "01.01.06",
                                 "noreply@mcu:model#2"},
                      SignalCase{"hup_in_read_back", "verify", SIGHUP, 0, "installed", "01.01.06",
                                 "noreply@mcu:model#2"},
                      SignalCase{"term_while_the_history_is_held", "record", SIGTERM, 143, "stopped", "01.01.05"},
                      SignalCase{"hup_while_the_history_is_held", "record", SIGHUP, 0, "installed", "01.01.06"}),
    [](const ::testing::TestParamInfo<SignalCase> &info) { return std::string(info.param.name); });

// The history's disk fills during an update (a 1 MiB tmpfs in a mount
// namespace of the test's own, filled once the DSP transfer is under way):
// the update installs; the tool and history tell a full disk as a full
// disk, never a damaged history to move aside; the record is kept and, once
// there is room again, the next program writes it: installed, not
// interrupted.
TEST_F(CliSim, FullDiskIsToldAsOneAndTheRecordIsKept)
{
    QProcess run;
    run.start(QStringLiteral("unshare"),
              {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("bash"),
               QStringLiteral(DISK_FULL_SCRIPT), QStringLiteral(TALVO_CLI), QStringLiteral(QZ7_SIM), kSerial1});
    ASSERT_TRUE(run.waitForFinished(180000));
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    const QString err = QString::fromUtf8(run.readAllStandardError());
    if (run.exitCode() == 77 || (run.exitCode() == 1 && err.contains(QStringLiteral("unshare"))))
        GTEST_SKIP() << "no mount namespace with a tmpfs here: " << err.toStdString();
    std::map<QString, QString> said;
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        static const QString prefix = QStringLiteral("disk-full: ");
        const qsizetype colon = line.indexOf(QStringLiteral(": "), prefix.size());
        if (line.startsWith(prefix) && colon > 0)
            said[line.mid(prefix.size(), colon - prefix.size())] = line.mid(colon + 2).trimmed();
    }
    SCOPED_TRACE(out.toStdString() + err.toStdString());
    EXPECT_EQ(said["update-status"], "0");
    EXPECT_EQ(said["result"], "installed");
    for (const char *key : {"update-stderr", "history-while-full"}) {
        EXPECT_TRUE(said[key].contains(QStringLiteral("its disk is full"))) << key;
        EXPECT_FALSE(said[key].contains(QStringLiteral("damaged"))) << key;
        EXPECT_FALSE(said[key].contains(QStringLiteral("move it aside"))) << key;
    }
    EXPECT_EQ(said["history-while-full-status"], "1");
    EXPECT_EQ(said["history-status"], "0");
    EXPECT_EQ(said["records"], "installed/01.01.06");
    EXPECT_EQ(Mcu(1), "01.01.06");
}

// A reader that goes away (| head -1) ends the output, not the update: the
// headset ends installed and the status follows its outcome.
TEST_F(CliSim, ClosedOutputNeverStopsTheUpdate)
{
    QProcess shell;
    shell.start(QStringLiteral("bash"),
                {QStringLiteral("-c"), QStringLiteral("\"$0\" update --serial %1 --yes --json | head -1; "
                                                      "echo \"${PIPESTATUS[0]}\"")
                                           .arg(kSerial2),
                 QStringLiteral(TALVO_CLI)});
    ASSERT_TRUE(shell.waitForFinished(180000));
    const QStringList lines = QString::fromUtf8(shell.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(lines[0].toUtf8()).object().value("phase").toString(), "reading");
    EXPECT_EQ(lines[1], "0") << QString::fromUtf8(shell.readAllStandardError()).toStdString();
    EXPECT_EQ(Mcu(2), "01.01.06");
}

// The headsets are read all at once: two silent ones of three cost one
// reply time-out (5 s), not two.
TEST_F(CliSim, SilentHeadsetsAreWaitedForTogether)
{
    ASSERT_TRUE(sim.Ok("@2 fault silent"));
    ASSERT_TRUE(sim.Ok("@3 fault silent"));
    QElapsedTimer clock;
    clock.start();
    const CliRun run = Cli({QStringLiteral("list")});
    const qint64 ms = clock.elapsed();
    EXPECT_EQ(run.status, 1);
    EXPECT_LT(ms, 9000) << "one after another would take 10 s";
    EXPECT_TRUE(run.out.contains(kSerial1)) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("port ") + SimControl::ShownPort(QStringLiteral("3")) + QStringLiteral(" (/dev/hidraw1) could not be read"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("port ") + SimControl::ShownPort(QStringLiteral("4")) + QStringLiteral(" (/dev/hidraw2) could not be read"))) << run.err.toStdString();
}

// One shape for a headset in every command: list, check and the update's
// result carry the same keys, null for what is not known, with the schema.
TEST_F(CliSim, EveryCommandShowsAHeadsetInOneShape)
{
    ASSERT_TRUE(sim.Ok("@3 fault short=8@mcu:version#1")); // model and serial read, then cut off
    const CliRun list = Cli({QStringLiteral("list"), QStringLiteral("--json")});
    const CliRun check = Cli({QStringLiteral("check"), QStringLiteral("--json")});
    const CliRun update = Cli({QStringLiteral("update"), QStringLiteral("--serial"), kSerial1, QStringLiteral("--yes"),
                               QStringLiteral("--json")});
    ASSERT_EQ(update.status, 0) << update.out.toStdString() << update.err.toStdString();
    const QJsonObject l = QJsonDocument::fromJson(list.out.toUtf8()).object();
    const QJsonObject c = QJsonDocument::fromJson(check.out.toUtf8()).object();
    EXPECT_EQ(l.value("schema").toInt(), 1);
    EXPECT_EQ(c.value("schema").toInt(), 1);
    EXPECT_TRUE(l.value("release").toObject().value("replace_slot").isDouble());
    const QJsonObject result = update.Result(kSerial1).value("headset").toObject();
    const QJsonObject listed = l.value("headsets").toArray()[0].toObject();
    const QJsonObject partly = l.value("headsets").toArray()[2].toObject();
    const auto keys = [](const QJsonObject &o) { return o.keys().join(QLatin1Char(' ')).toStdString(); };
    EXPECT_EQ(keys(result), keys(listed));
    EXPECT_EQ(keys(partly), keys(listed));
    EXPECT_EQ(keys(c.value("headsets").toArray()[0].toObject()), keys(listed));
    EXPECT_EQ(partly.value("serial").toString(), kSerial3);
    EXPECT_TRUE(partly.value("mcu").isNull());
    EXPECT_TRUE(partly.value("due").isNull());
    // The result's headset is the one read back: nothing due any more.
    EXPECT_EQ(result.value("mcu").toString(), "01.01.06");
    EXPECT_FALSE(result.value("due").toObject().value("mcu").toBool());
    for (const QJsonObject &o : update.Lines())
        EXPECT_EQ(o.value("schema").toInt(), 1);
}

// The tool's human output in English, German and French, on a terminal of
// 80 columns: every line of a translation shorter than that, and no
// sentence of the English left in it; the JSON the same bytes in every
// language. A history, list, check, version, every command's usage, a
// usage error, a refusal and an update of three headsets, one failing.
TEST_F(CliSim, EachLanguageFitsEightyColumnsAndItsJsonIsTheSame)
{
    const QString folder = Translations::Folder(QCoreApplication::applicationDirPath());
    struct Said
    {
        std::map<QString, QString> human; // per command: what a person reads
        std::map<QString, QString> json;  // per command: what a program reads
    };
    std::map<QString, Said> said;
    const QStringList commands{"list", "check", "version", "history", "help"};
    for (const QString language : {"en", "de", "fr"}) {
        SCOPED_TRACE(language.toStdString());
        // Each language's updates on a history of its own.
        OwnHistory history;
        std::unique_ptr<QTranslator> translation;
        if (language != QLatin1String("en")) {
            translation = Translations::Find({language}, folder);
            ASSERT_TRUE(translation) << "no translation in " << folder.toStdString();
            QCoreApplication::installTranslator(translation.get());
        }
        Said &s = said[language];
        const auto human = [&](const QString &key, const CliRun &run) {
            s.human[key] = run.out + run.err + run.tty;
        };
        // An update: headsets 1 and 2 installed, headset 3 failing in its
        // DSP transfer; each language from the same headsets.
        const auto update = [&](bool json) {
            EXPECT_TRUE(sim.Ok("reset"));
            for (int k = 1; k <= 3; ++k)
                EXPECT_TRUE(sim.Ok("@" + std::to_string(k) + " set reboot-ms 300"));
            EXPECT_TRUE(sim.Ok("@3 fault nak@dsp:data#5"));
            QStringList args{"update", "--all", "--yes"};
            if (json)
                args << "--json";
            return Cli(args, false, "", false, 0, 80);
        };
        const CliRun updated = update(false);
        EXPECT_EQ(updated.status, 1) << updated.err.toStdString();
        human("update", updated);
        CliRun updatedJson = update(true);
        // Progress lines come as the transfer runs; the results and the
        // summary are what a script acts on.
        QStringList ends;
        for (const QString &line : updatedJson.out.split(u'\n', Qt::SkipEmptyParts))
            if (!line.contains(QLatin1String("\"event\":\"progress\"")))
                ends << line;
        ends.sort();
        s.json["update"] = ends.join(u'\n');
        for (const QString &command : commands) {
            human(command, Cli({command}, false, "", false, 0, 80));
            if (command != QLatin1String("help"))
                s.json[command] = Cli({command, "--json"}, false, "", false, 0, 80).out;
            if (command == QLatin1String("history")) {
                // When each record began, how long it took and so the order
                // and numbers of the records of one update (begun at once)
                // differ from run to run, not from language to language: each
                // record, those left out, byte for byte.
                QStringList records;
                for (const QJsonValue &r :
                     QJsonDocument::fromJson(s.json[command].toUtf8()).object().value("records").toArray()) {
                    QJsonObject record = r.toObject();
                    for (const char *key : {"id", "started_utc", "duration_ms"})
                        record.remove(QLatin1String(key));
                    records << QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
                }
                records.sort();
                s.json[command] = records.join(u'\n');
            }
        }
        for (const char *topic : {"list", "check", "update", "history", "version"})
            human(QStringLiteral("help %1").arg(QLatin1String(topic)), Cli({"help", topic}, false, "", false, 0, 80));
        human("refusal", Cli({"update", "--serial", "QZ7-NOT-HERE", "--yes"}, false, "", false, 0, 80));
        CliOptions options;
        QString error;
        EXPECT_FALSE(CliOptions::Parse({"lis"}, &options, &error));
        s.human["usage error"] = CliOptions::UsageError(options, error);
        if (translation)
            QCoreApplication::removeTranslator(translation.get());

        // The English is the source as it stands; a translation's lines are
        // shorter than the terminal, but for a SHA-256 (64 digits) in one.
        static const QRegularExpression digest(QStringLiteral("\\b[0-9a-f]{64}\\b"));
        for (const auto &[key, text] : s.human) {
            EXPECT_FALSE(text.trimmed().isEmpty()) << key.toStdString();
            for (const QString &line : text.split(u'\n'))
                if (language != QLatin1String("en") && !line.contains(digest))
                    EXPECT_LT(line.size(), 80) << key.toStdString() << ": " << line.toStdString();
        }
    }

    // A line of another language that the English also has holds nothing
    // but what is never translated: serial numbers, ports, nodes, versions,
    // numbers, reason codes, acronyms, the tool's name.
    static const QRegularExpression data(
        QStringLiteral("QZ7-[\\w-]+|\\d\\d:[\\w.:-]+|/dev/hidraw\\d+|\\b[\\d.:,%/-]+\\b|talvo-qz7|[a-z]+-[a-z-]+|\\b[A-Z]{2,}\\b"
                       "|\\b(list|check|update|history|version|help)\\b|--?[a-z][a-z-]*"));
    static const QRegularExpression word(QStringLiteral("[A-Za-z]*[a-z][A-Za-z]*"));
    for (const QString language : {"de", "fr"}) {
        for (const auto &[key, text] : said[language].human) {
            const QStringList english = said["en"].human[key].split(u'\n');
            for (const QString &line : text.split(u'\n')) {
                if (!english.contains(line))
                    continue;
                QString rest = line;
                rest.remove(data);
                EXPECT_FALSE(rest.contains(word)) << language.toStdString() << ": " << key.toStdString()
                                                  << ": left in English: " << line.toStdString();
            }
        }
        // What a program reads: byte for byte the English.
        for (const auto &[key, text] : said["en"].json)
            EXPECT_EQ(said[language].json[key].toStdString(), text.toStdString())
                << language.toStdString() << ": " << key.toStdString();
    }
    EXPECT_FALSE(said["de"].json["update"].isEmpty());
}

} // namespace

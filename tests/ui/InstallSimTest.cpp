// Installing an update from the main window against the simulated headset:
// the whole embedded release, and a table of faults on both channels, each
// checked against what the headset then holds.
#include "headset/CCommands.h"
#include "resources/ResourceStore.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/OwnHistory.h"
#include "tests/support/ProcessApart.h"
#include "tests/support/SimControl.h"
#include "tests/support/WaitFor.h"
#include "ui/CCustomBitmapButton.h"
#include "ui/CFirmwareUpdateDlg.h"
#include "ui/CProgressDlg.h"
#include "usb/CUSB.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLabel>
#include <QJsonArray>
#include <QProcess>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString kSuccess = QStringLiteral("Firmware Upgrade Successful.");
const QString kFailure = QStringLiteral("Firmware Upgrade Failure.");

QString Sha256(const char *type, int number)
{
    const QByteArrayView bytes = ResourceStore::Find(type, number);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QJsonObject Slot(const QJsonObject &state, int slot)
{
    return state.value("dsp").toArray().at(slot - 1).toObject();
}

class InstallSim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SimControl::Available()) << "run inside qz7-sim";
        ASSERT_TRUE(sim.Ok("reset"));
        ASSERT_TRUE(sim.Ok("set reboot-ms 400"));
        // Slot 2 holds the older image: it is the one replaced.
        ASSERT_TRUE(sim.Ok("set dsp2 01.01.00.04"));
    }
    void TearDown() override
    {
        window.reset();
        sim.Ok("reset");
    }

    // Opens the window, waits for the reading, and installs, answering the
    // warning with OK. Returns once the final message has been answered.
    void Install(const std::function<void(CProgressDlg *)> &during = nullptr,
                 const std::function<void()> &beforeClick = nullptr)
    {
        window = std::make_unique<CFirmwareUpdateDlg>();
        window->show();
        ASSERT_TRUE(WaitFor([&] { return window->InstallButton() && window->InstallButton()->isEnabled(); }));
        window->Commands()->m_nRestartPauseMs = restartPauseMs;
        window->Commands()->m_nReturnTimeoutMs = returnTimeoutMs;
        before = sim.State();
        if (beforeClick)
            beforeClick();

        QTimer probe;
        if (during) {
            QObject::connect(&probe, &QTimer::timeout, [&] {
                if (auto *progress = qobject_cast<CProgressDlg *>(QApplication::activeModalWidget()))
                    during(progress);
            });
            probe.start(5);
        }
        QTest::mouseClick(window->InstallButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return answerer.Messages().size() >= 2 && !QApplication::activeModalWidget(); },
                            60000));
        after = sim.State();
    }

    // The slot that was not being written is exactly as it was.
    void ExpectSlot1Untouched()
    {
        EXPECT_EQ(Slot(after, 1).value("sha256"), Slot(before, 1).value("sha256"));
        EXPECT_EQ(Slot(after, 1).value("version"), Slot(before, 1).value("version"));
        EXPECT_EQ(Slot(after, 1).value("valid"), Slot(before, 1).value("valid"));
    }

    SimControl sim;
    ModalAnswerer answerer;
    std::unique_ptr<CFirmwareUpdateDlg> window;
    QJsonObject before, after;
    int restartPauseMs = 2000;
    int returnTimeoutMs = 60000;
};

TEST_F(InstallSim, WholeReleaseIsInstalledAndConfirmed)
{
    OwnHistory history;
    int lastValue = -1, maximum = -1;
    bool steady = true;
    Install([&](CProgressDlg *progress) {
        const int value = progress->ProgressBar()->value();
        maximum = progress->ProgressBar()->maximum();
        if (lastValue >= 0 && value < lastValue && maximum > 100)
            steady = false;
        lastValue = value;
    });
    ASSERT_EQ(answerer.Messages().size(), 2u);
    EXPECT_EQ(answerer.Messages()[0].title, " ");
    EXPECT_TRUE(answerer.Messages()[0].cancelOffered);
    EXPECT_EQ(answerer.Messages()[1].title, kSuccess);
    EXPECT_FALSE(window->InstallButton()->isEnabled());

    // The headset holds exactly the release: slot 2 the embedded DSP image
    // with the new version, slot 1 untouched, the MCU the embedded records.
    EXPECT_EQ(Slot(after, 2).value("sha256").toString(), Sha256("DSP_FIRMWARE_IMAGE", 141));
    EXPECT_EQ(Slot(after, 2).value("version").toString(), "01.01.00.06");
    EXPECT_TRUE(Slot(after, 2).value("valid").toBool());
    ExpectSlot1Untouched();
    EXPECT_EQ(after.value("mcu_image").toObject().value("sha256").toString(), Sha256("MCU_FIRMWARE_IMAGE", 142));
    EXPECT_EQ(after.value("mcu").toString(), "01.01.06");
    const QJsonObject commands = after.value("commands").toObject();
    EXPECT_EQ(commands.value("dsp.data").toInt() - before.value("commands").toObject().value("dsp.data").toInt(), 8838);
    EXPECT_EQ(commands.value("mcu.data").toInt(), 2839);
    EXPECT_EQ(commands.value("mcu.finish").toInt(), 1);

    EXPECT_EQ(maximum, 11966);
    EXPECT_TRUE(steady);
    // The window shows what was written.
    EXPECT_EQ(window->m_szDspVersion, "01.01.06");
    EXPECT_EQ(window->m_szMcuVersion, "01.01.06");

    // And the install is on record, with what was read before and after.
    const std::vector<UpdateRecord> records = history.Records();
    ASSERT_EQ(records.size(), 1u);
    const UpdateRecord &r = records[0];
    EXPECT_EQ(r.frontEnd, "windows");
    EXPECT_EQ(r.serial, after.value("serial").toString());
    EXPECT_EQ(r.mcuBefore, before.value("mcu").toString());
    EXPECT_EQ(r.dsp2Before, "01.01.00.04");
    EXPECT_EQ(r.slotWritten, 2);
    EXPECT_EQ(r.outcome, "installed");
    EXPECT_EQ(r.mcuAfter, "01.01.06");
    EXPECT_EQ(r.dsp1After, Slot(after, 1).value("version").toString());
    EXPECT_EQ(r.dsp2After, "01.01.00.06");
}

TEST_F(InstallSim, CancelOnTheWarningChangesNothing)
{
    answerer.SetScript([](const ModalAnswerer::Message &) { return 2; });
    window = std::make_unique<CFirmwareUpdateDlg>();
    window->show();
    ASSERT_TRUE(WaitFor([&] { return window->InstallButton() && window->InstallButton()->isEnabled(); }));
    before = sim.State();
    QTest::mouseClick(window->InstallButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return answerer.Messages().size() == 1 && !QApplication::activeModalWidget(); }));
    EXPECT_TRUE(window->InstallButton()->isEnabled());
    EXPECT_EQ(sim.State().value("commands"), before.value("commands"));
}

// Through the restart the windows follow the headset they update: a second
// headset plugged in while the first is away is not taken for it, and the
// first one's success is reported. (Its own run, inside qz7-sim --headsets
// 2; skipped with one headset.)
TEST_F(InstallSim, SecondHeadsetPluggedDuringTheRestartIsNotTaken)
{
    if (!sim.Ok("@2 unplug"))
        GTEST_SKIP() << "run inside qz7-sim --headsets 2";
    restartPauseMs = 500;
    bool plugged = false;
    Install([&](CProgressDlg *progress) {
        if (plugged || progress->ProgressBar()->value() < 11000)
            return;
        // Headset 1 has answered FINISH_DOWNLOAD and left the bus.
        const QJsonObject state = sim.State();
        if (state.value("commands").toObject().value("mcu.finish").toInt() < 1 || state.value("plugged").toBool())
            return;
        plugged = true;
        EXPECT_TRUE(sim.Ok("@2 plug"));
    });
    EXPECT_TRUE(plugged);
    ASSERT_EQ(answerer.Messages().size(), 2u);
    EXPECT_EQ(answerer.Messages()[1].title, kSuccess) << answerer.Messages()[1].detail.toStdString();
    EXPECT_EQ(after.value("mcu").toString(), "01.01.06");
    EXPECT_EQ(window->m_szMcuVersion, "01.01.06");
    EXPECT_EQ(window->m_szSerialNumber, after.value("serial").toString());
}

struct FaultCase
{
    const char *name;
    std::vector<std::string> faults;
    const char *detail; // second line of the final message; nullptr for success
    const char *title = nullptr; // the first line, when not the failure's or the success's
    int returnTimeoutMs = 3000;  // the bound of the restart
};

class InstallFaults : public InstallSim, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(InstallFaults, MessageAndHeadsetAgree)
{
    const FaultCase &c = GetParam();
    restartPauseMs = 500;
    returnTimeoutMs = c.returnTimeoutMs;
    // Faults apply from the install on: the reading before it is clean.
    // Devices come and go while the download runs.
    Install(
        [&, armed = false](CProgressDlg *progress) mutable {
            if (armed || progress->ProgressBar()->value() < 2000)
                return;
            armed = true;
            for (const std::string &fault : c.faults) {
                if (fault.rfind("other-", 0) == 0) {
                    EXPECT_TRUE(sim.Ok(fault)) << fault;
                }
            }
        },
        [&] {
            for (const std::string &fault : c.faults) {
                if (fault.rfind("set ", 0) == 0) {
                    ASSERT_TRUE(sim.Ok(fault)) << fault;
                } else if (fault.rfind("other-", 0) != 0) {
                    ASSERT_TRUE(sim.Ok("fault " + fault)) << fault;
                }
            }
        });
    ASSERT_EQ(answerer.Messages().size(), 2u);
    const ModalAnswerer::Message &final = answerer.Messages()[1];
    if (c.title) {
        EXPECT_EQ(final.title, QString::fromLatin1(c.title));
        EXPECT_EQ(final.detail, QString::fromLatin1(c.detail));
        // Nothing is offered on a headset not read back: its replug reads it.
        EXPECT_FALSE(window->InstallButton()->isEnabled());
    } else if (c.detail) {
        EXPECT_EQ(final.title, kFailure);
        EXPECT_EQ(final.detail, QString::fromLatin1(c.detail));
        // Another attempt is possible once the headset is back.
        EXPECT_TRUE(window->InstallButton()->isEnabled());
    } else {
        EXPECT_EQ(final.title, kSuccess);
    }
    ExpectSlot1Untouched();
    // Success only when the headset holds exactly the release.
    const bool holdsRelease = after.value("mcu").toString() == "01.01.06" &&
                              Slot(after, 2).value("version").toString() == "01.01.00.06" &&
                              Slot(after, 2).value("valid").toBool();
    if (final.title == kSuccess) {
        EXPECT_TRUE(holdsRelease);
    }
    EXPECT_EQ(window->Commands()->m_pUSB->Notifier()->IsEnabled(), 1);
}

const char *kDsp = "DSP firmware upgrade failure.";
const char *kMcu = "MCU firmware upgrade failure.";
const char *kGone = "Headset disconnected during update.";

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallFaults,
    ::testing::Values(FaultCase{"dsp_start_noreply", {"noreply@dsp:start"}, kDsp},
                      FaultCase{"dsp_start_nak", {"nak@dsp:start"}, kDsp},
                      FaultCase{"dsp_data_noreply", {"noreply@dsp:data#4000"}, kDsp},
                      FaultCase{"dsp_data_nak", {"nak@dsp:data#4000"}, kDsp},
                      FaultCase{"dsp_end_noreply", {"noreply@dsp:end"}, kDsp},
                      FaultCase{"dsp_end_nak", {"nak@dsp:end"}, kDsp},
                      // Any reply to the MCU's start lets the transfer go on; a
                      // headset that refused the start then refuses the lines.
                      FaultCase{"mcu_start_nak", {"nak@mcu:start"}, kMcu},
                      FaultCase{"mcu_start_noreply", {"noreply@mcu:start"}, kMcu},
                      FaultCase{"mcu_data_noreply", {"noreply@mcu:data#1400"}, kMcu},
                      FaultCase{"mcu_data_nak", {"nak@mcu:data#1400"}, kMcu},
                      FaultCase{"mcu_end_status_0", {"status=0x00@mcu:end"}, kMcu},
                      FaultCase{"mcu_end_noreply", {"noreply@mcu:end"}, kMcu},
                      FaultCase{"mcu_finish_nak", {"nak@mcu:finish"}, kMcu},
                      // FINISH refused, yet the headset restarts: its leaving
                      // and coming back are not told while the progress
                      // dialog is open; only the download's result is.
                      FaultCase{"mcu_finish_refused_but_restarts", {"status=0x01@mcu:finish"}, kMcu},
                      // FINISH acted on, its reply cut short or lost: the
                      // headset restarts into the release, and the reading
                      // afterwards says so, once.
                      FaultCase{"mcu_finish_reply_cut", {"short=0@mcu:finish"}, nullptr},
                      // Unplugged while it is read back.
                      FaultCase{"unplug_in_read_back", {"unplug@mcu:serial"}, kGone},
                      // The reading after the install is the whole reading:
                      // a serial number cut short fails it, and the headset
                      // is read again: installed.
                      FaultCase{"readback_serial_cut", {"short=8@mcu:serial"}, nullptr},
                      // Just back from its restart, it misses a query: read
                      // again within the restart's bound, it is installed.
                      FaultCase{"readback_misses_one", {"noreply@mcu:model"}, nullptr, nullptr, 8000},
                      // It never answers a whole reading: not confirmed, never
                      // "Unable to communicate" for what was sent.
                      FaultCase{"readback_never_whole",
                                {"short=8@mcu:serial#1+"},
                                "The update was sent, but your headset did not answer when it was read back. Unplug "
                                "your headset from USB and plug it back in to read it again.",
                                "Firmware Upgrade Not Confirmed."},
                      // A reply cut before its status byte is no acknowledgement.
                      FaultCase{"mcu_data_cut_before_status", {"short=3@mcu:data#1400"}, kMcu},
                      // Still on the bus well after the pause that follows
                      // FINISH_DOWNLOAD: the read-back waits for the restart.
                      FaultCase{"slow_to_leave", {"set leave-ms 2500"}, nullptr},
                      FaultCase{"unplug_during_dsp", {"unplug@dsp:data#3000"}, kGone},
                      FaultCase{"unplug_during_mcu", {"unplug@mcu:data#1000"}, kGone},
                      FaultCase{"never_returns", {"noreturn"}, kGone},
                      FaultCase{"old_mcu_after_restart", {"keepmcu"}, kMcu},
                      FaultCase{"other_device_comes_and_goes", {"other-plug", "other-unplug"}, nullptr}),
    [](const ::testing::TestParamInfo<FaultCase> &info) { return std::string(info.param.name); });

// Another program holds the update history (an sqlite3 session in a
// transaction) through the whole install: the window goes on answering, the
// install goes on to its success, and the window tells that it is not on
// record, and why.
TEST_F(InstallSim, HistoryHeldByAnotherProgramIsToldWithoutAStall)
{
    OwnHistory history;
    {
        UpdateHistory made(history.Path());
        ASSERT_EQ(made.Open(), 1) << made.Problem().toStdString();
    }
    QProcess session;
    session.start(QStringLiteral("python3"),
                  {QStringLiteral("-c"),
                   QStringLiteral("import sqlite3, sys, time\n"
                                  "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                  "c.execute('BEGIN EXCLUSIVE')\n"
                                  "print('held', flush=True)\n"
                                  "time.sleep(120)\n"),
                   history.Path()});
    ASSERT_TRUE(session.waitForReadyRead(10000)) << session.readAllStandardError().toStdString();

    // The longest the user-interface thread goes without handling its
    // events while the install runs.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (sinceTick.isValid())
            longestGap = std::max(longestGap, sinceTick.elapsed());
        sinceTick.start();
    });
    Install(nullptr, [&] { ticker.start(10); });
    ticker.stop();
    session.kill();
    session.waitForFinished();

    ASSERT_EQ(answerer.Messages().size(), 2u);
    EXPECT_EQ(answerer.Messages()[1].title, kSuccess);
    // SQLite waits 5 s for the history before it gives up: never on this
    // thread.
    EXPECT_LT(longestGap, 1000);
    ASSERT_TRUE(window->RecordNotice());
    EXPECT_TRUE(window->RecordNotice()->isVisible());
    EXPECT_TRUE(window->RecordNotice()->text().contains(QStringLiteral("held by another program")))
        << window->RecordNotice()->text().toStdString();
    // The whole reason is shown, under the panels and beside the button: the
    // window grows to hold it.
    const QLabel *notice = window->RecordNotice();
    const DisplayScale &s = window->Scale();
    EXPECT_LE(notice->heightForWidth(notice->width()), notice->height()) << notice->text().toStdString();
    EXPECT_LE(notice->geometry().bottom(), window->height() - 1);
    EXPECT_LT(notice->geometry().right(), window->InstallButton()->x());
    EXPECT_GE(notice->y(), s.Y(246));
    EXPECT_TRUE(window->RecordNotice()->text().contains(QStringLiteral("It is kept")))
        << window->RecordNotice()->text().toStdString();
    // Kept, and written once the history takes it: here as the window goes
    // (the session has ended).
    window.reset();
    const std::vector<UpdateRecord> records = history.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].outcome, "installed");
    EXPECT_EQ(records[0].mcuAfter, "01.01.06");
}

// Starts the command-line tool as another program, its descriptors kept
// apart from this process's (see StartApart).
void StartTool(QProcess &tool, const QStringList &args)
{
    StartApart(tool, QStringLiteral(TALVO_CLI), args);
}

// One writer per headset, between programs: the command-line tool started
// while the windows install is told the headset is busy and sends nothing
// to it; the install goes on to its success.
TEST_F(InstallSim, ToolStartedDuringTheInstallIsToldBusy)
{
    OwnHistory history;
    QString toolOut;
    int toolStatus = -1;
    Install([&](CProgressDlg *progress) {
        if (toolStatus != -1 || progress->ProgressBar()->value() < 10)
            return;
        QProcess tool;
        StartTool(tool, {QStringLiteral("update"), QStringLiteral("--yes"), QStringLiteral("--json")});
        tool.waitForFinished(30000);
        toolStatus = tool.exitCode();
        toolOut = QString::fromUtf8(tool.readAllStandardOutput());
    });
    EXPECT_EQ(toolStatus, 1) << toolOut.toStdString();
    EXPECT_TRUE(toolOut.contains(QStringLiteral("\"result\":\"busy\""))) << toolOut.toStdString();
    ASSERT_EQ(answerer.Messages().size(), 2u);
    EXPECT_EQ(answerer.Messages()[1].title, kSuccess) << answerer.Messages()[1].detail.toStdString();
    // The install's requests only: one image of each.
    const QJsonObject commands = after.value("commands").toObject();
    EXPECT_EQ(commands.value("dsp.start").toInt(), 1);
    EXPECT_EQ(commands.value("dsp.data").toInt(), 8838);
    EXPECT_EQ(commands.value("mcu.data").toInt(), 2839);
    // Both programs wrote their record to the one history, at once.
    const std::vector<UpdateRecord> records = history.Records();
    ASSERT_EQ(records.size(), 2u);
    QStringList seen;
    for (const UpdateRecord &r : records)
        seen << r.frontEnd + QLatin1Char(' ') + r.outcome + QLatin1Char(' ') + QString::number(r.slotWritten);
    seen.sort();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("command-line busy 0"), QStringLiteral("windows installed 2")}));
}

// The other way round: while the tool updates the headset, the windows'
// install sends nothing and says another program is updating it.
TEST_F(InstallSim, InstallWhileTheToolUpdatesIsToldBusy)
{
    QProcess tool;
    Install(nullptr, [&] {
        StartTool(tool, {QStringLiteral("update"), QStringLiteral("--yes")});
        // Its download has begun.
        ASSERT_TRUE(WaitFor([&] { return sim.State().value("commands").toObject().value("dsp.data").toInt() > 100; },
                            30000));
    });
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardOutput().toStdString();
    ASSERT_EQ(answerer.Messages().size(), 2u);
    EXPECT_EQ(answerer.Messages()[1].title, kFailure);
    EXPECT_EQ(answerer.Messages()[1].detail, "Another program is updating this headset. Nothing was installed.");
    // The tool's requests only.
    const QJsonObject commands = sim.State().value("commands").toObject();
    EXPECT_EQ(commands.value("dsp.start").toInt(), 1);
    EXPECT_EQ(commands.value("dsp.data").toInt(), 8838);
    EXPECT_EQ(commands.value("mcu.data").toInt(), 2839);
}

} // namespace

// What talvo-qz7 prints, without a device: what is due, the table's
// columns, the progress figures and the outcome names scripts read.
#include "cli/CliReport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

CliReport::Row Headset(bool mcu, bool dsp, int slot)
{
    CliReport::Row row;
    row.node = QStringLiteral("/dev/hidraw0");
    row.readable = true;
    row.model = QStringLiteral("QZ7");
    row.serial = QStringLiteral("QZ7-00042");
    row.mcu = QStringLiteral("01.01.05");
    row.dsp[0] = QStringLiteral("01.01.00.05");
    row.dspValid[0] = true;
    row.updateMcu = mcu;
    row.updateDsp = dsp;
    row.replaceSlot = slot;
    return row;
}

TEST(CliReport, DueNamesWhatAnUpdateWouldWrite)
{
    struct Case
    {
        CliReport::Row row;
        const char *due;
    } cases[] = {
        {Headset(false, false, 2), "up to date"},
        {Headset(true, false, 2), "MCU"},
        {Headset(false, true, 1), "DSP slot 1"},
        {Headset(true, true, 2), "MCU, DSP slot 2"},
        {CliReport::Row{}, "unreadable"},
    };
    CliReport::Row busy;
    busy.busy = true;
    EXPECT_EQ(CliReport::DueText(busy), "busy (another program is updating it)");
    for (const Case &c : cases)
        EXPECT_EQ(CliReport::DueText(c.row), c.due);
}

// check's verdict and counts: one headset due is a script's cue to update,
// whatever the others; then one that could not be read, then one busy.
TEST(CliReport, CheckVerdictPutsAnUpdateDueFirst)
{
    CliReport::Row silent, busy;
    busy.busy = true;
    const CliReport::Row due = Headset(true, false, 2), current = Headset(false, false, 2);
    const struct
    {
        std::vector<CliReport::Row> rows;
        int unfinished; // not attached, left unfinished
        const char *verdict;
        const char *counts;
    } cases[] = {
        {{}, 0, "no-headset", "0 due, 0 up to date, 0 unreadable, 0 busy."},
        {{current, current}, 0, "up-to-date", "0 due, 2 up to date, 0 unreadable, 0 busy."},
        {{current, due}, 0, "update-due", "1 due, 1 up to date, 0 unreadable, 0 busy."},
        {{silent, due, busy}, 0, "update-due", "1 due, 0 up to date, 1 unreadable, 1 busy."},
        {{current, silent, busy}, 0, "communication-failure", "0 due, 1 up to date, 1 unreadable, 1 busy."},
        {{busy, current}, 0, "busy", "0 due, 1 up to date, 0 unreadable, 1 busy."},
        // A headset left unfinished is due, plugged in or not.
        {{current, current}, 1, "update-due", "0 due, 2 up to date, 0 unreadable, 0 busy; 1 left unfinished, not attached."},
        {{current, silent}, 2, "update-due", "0 due, 1 up to date, 1 unreadable, 0 busy; 2 left unfinished, not attached."},
        {{}, 1, "update-due", "0 due, 0 up to date, 0 unreadable, 0 busy; 1 left unfinished, not attached."},
    };
    for (const auto &c : cases) {
        CliReport::Counts counts = CliReport::CountOf(c.rows);
        counts.unfinished = c.unfinished;
        EXPECT_EQ(CliReport::Verdict(counts).toStdString(), c.verdict) << c.counts;
        EXPECT_EQ(CliReport::CountsText(counts).toStdString(), c.counts);
    }
}

TEST(CliReport, TableColumnsLineUp)
{
    CliReport::Row unreadable;
    unreadable.node = QStringLiteral("/dev/hidraw12");
    unreadable.port = QStringLiteral("usb-0000:00:14.0-10.2/input0");
    const QString table = CliReport::Table({Headset(true, true, 2), unreadable});
    const QStringList lines = table.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("PORT          NODE           MODEL  SERIAL")));
    // A port not known is a dash.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("-             /dev/hidraw0   QZ7"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("00:14.0-10.2  /dev/hidraw12"))) << lines[2].toStdString();
    EXPECT_EQ(lines[1].indexOf(QStringLiteral("QZ7-00042")), lines[0].indexOf(QStringLiteral("SERIAL")));
    // An invalid image says so; an unreadable headset shows no figures.
    EXPECT_TRUE(lines[1].contains(QStringLiteral("01.01.00.05  invalid")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("MCU, DSP slot 2")));
    EXPECT_EQ(lines[2].indexOf(QStringLiteral("unreadable")), lines[0].indexOf(QStringLiteral("DUE")));

    // On a narrower terminal the node goes first, then the model; then
    // what is due is wrapped.
    const struct
    {
        int width;
        const char *header;
    } narrower[] = {{100, "PORT          NODE           MODEL  SERIAL"},
                    {80, "PORT          MODEL  SERIAL     MCU"},
                    {72, "PORT          SERIAL     MCU"},
                    {60, "PORT          SERIAL     MCU"}};
    for (const auto &n : narrower) {
        const QString fitted = CliReport::Table({Headset(true, true, 2), unreadable}, n.width);
        EXPECT_TRUE(fitted.startsWith(QLatin1String(n.header))) << fitted.toStdString();
        for (const QString &line : fitted.split(QLatin1Char('\n')))
            EXPECT_LT(line.size(), n.width) << line.toStdString();
    }
}

// Model and serial as a faulty device may send them: the table and the
// progress line show them written out, the columns still line up, and the
// JSON keeps them exact.
TEST(CliReport, DeviceTextIsWrittenOut)
{
    CliReport::Row row = Headset(true, false, 2);
    row.model = QStringLiteral("Q\x1b[2J\u202e");
    row.serial = QStringLiteral("S\r\x07\u009b1");
    const QStringList lines = CliReport::Table({row, Headset(false, false, 2)}).split(QLatin1Char('\n'));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("Q\\x1b[2J\\u202e  S\\x0d\\x07\\x9b1  01.01.05")))
        << lines[1].toStdString();
    EXPECT_EQ(lines[2].indexOf(QStringLiteral("01.01.05")), lines[1].indexOf(QStringLiteral("01.01.05")));
    EXPECT_EQ(CliReport::ProgressLine(row.serial, QStringLiteral("/dev/hidraw0"), UpdatePhase::Dsp, CliReport::Progress{}),
              "S\\x0d\\x07\\x9b1 /dev/hidraw0  DSP   0 %");
    EXPECT_EQ(CliReport::RowJson(row).value("serial").toString(), row.serial);
}

// The port as people read it: the controller as lspci names it and the
// ports from it; what is not a USB port of the kernel's stays as it is.
TEST(CliReport, ShortPort)
{
    const std::pair<const char *, const char *> cases[] = {
        {"usb-0000:00:14.0-3/input0", "00:14.0-3"},
        {"usb-0000:00:14.0-10.1/input0", "00:14.0-10.1"},
        {"usb-0000:3a:00.0-2.4.1/input0", "3a:00.0-2.4.1"},
        {"usb-0001:00:14.0-3/input0", "0001:00:14.0-3"},    // another PCI domain: kept
        {"usb-0000:00:14.0-3/input1", "00:14.0-3/input1"}, // not the first interface: said
        {"usb-xhci-hcd.0.auto-1.2/input0", "xhci-hcd.0.auto-1.2"},
        {"/dev/hidraw3", "/dev/hidraw3"},
        {"", ""},
    };
    for (const auto &[port, shown] : cases)
        EXPECT_EQ(CliReport::ShortPort(QString::fromLatin1(port)).toStdString(), shown) << port;
}

// Headsets are shown by port: the controller, then its ports read as
// numbers (the host lists the nodes hidraw0, 8, 9, 1, 2, ... for ports 1,
// 10.1, 10.2, 3, 4, ...); anything else by its text, numbers as numbers; the
// ports not known last.
TEST(CliReport, PortsInTheirOrder)
{
    QStringList ports{QStringLiteral(""),
                      QStringLiteral("usb-0000:00:14.0-10.2/input0"),
                      QStringLiteral("usb-0000:00:14.0-9/input0"),
                      QStringLiteral("usb-0000:00:14.0-10.1/input0"),
                      QStringLiteral("usb-0000:00:1a.0-1/input0"),
                      QStringLiteral("usb-0000:00:14.0-1/input0"),
                      QStringLiteral("usb-0000:00:14.0-3/input0"),
                      QStringLiteral("usb-0000:00:14.0-10/input0")};
    std::sort(ports.begin(), ports.end(), CliReport::PortBefore);
    EXPECT_EQ(ports.join(QLatin1Char(' ')).toStdString(),
              "usb-0000:00:14.0-1/input0 usb-0000:00:14.0-3/input0 usb-0000:00:14.0-9/input0 "
              "usb-0000:00:14.0-10/input0 usb-0000:00:14.0-10.1/input0 usb-0000:00:14.0-10.2/input0 "
              "usb-0000:00:1a.0-1/input0 ");
    EXPECT_TRUE(CliReport::PortBefore(QStringLiteral("/dev/hidraw9"), QStringLiteral("/dev/hidraw10")));
    // A strict order: no port before itself, one of two unlike ones first.
    for (const QString &a : ports) {
        EXPECT_FALSE(CliReport::PortBefore(a, a)) << a.toStdString();
        for (const QString &b : ports) {
            if (a != b) {
                EXPECT_NE(CliReport::PortBefore(a, b), CliReport::PortBefore(b, a)) << a.toStdString();
            }
        }
    }
    EXPECT_NE(CliReport::PortBefore(QStringLiteral("x-01"), QStringLiteral("x-1")),
              CliReport::PortBefore(QStringLiteral("x-1"), QStringLiteral("x-01")));
}

TEST(CliReport, JsonKeepsTheInvalidSlotWithoutAVersion)
{
    const QJsonObject o = CliReport::RowJson(Headset(false, true, 2));
    EXPECT_EQ(o.value("serial").toString(), "QZ7-00042");
    const QJsonArray dsp = o.value("dsp").toArray();
    EXPECT_EQ(dsp[0].toObject().value("version").toString(), "01.01.00.05");
    EXPECT_FALSE(dsp[1].toObject().value("valid").toBool());
    EXPECT_TRUE(dsp[1].toObject().value("version").isNull());
    EXPECT_EQ(o.value("due").toObject().value("dsp_slot").toInt(), 2);
}

// One shape for a headset wherever it appears: every key there, null for
// what the reading did not reach; slot numbers are numbers.
TEST(CliReport, JsonHasEveryKeyWithNullForTheUnknown)
{
    CliReport::Row partly;
    partly.node = QStringLiteral("/dev/hidraw3");
    partly.answered = 2; // model and serial, then no answer
    partly.model = QStringLiteral("QZ7");
    partly.serial = QStringLiteral("QZ7-7");
    const QStringList keys{"busy",      "dsp",  "due",        "mcu",    "message",  "model", "next_step",
                           "node",      "port", "port_short", "readable", "reason", "serial"};
    for (const CliReport::Row &row : {Headset(true, true, 1), partly, CliReport::Row{}}) {
        const QJsonObject o = CliReport::RowJson(row);
        EXPECT_EQ(o.keys(), keys);
        EXPECT_EQ(o.value("dsp").toArray().size(), 2);
    }
    const QJsonObject p = CliReport::RowJson(partly);
    EXPECT_EQ(p.value("serial").toString(), "QZ7-7");
    EXPECT_TRUE(p.value("mcu").isNull());
    EXPECT_TRUE(p.value("due").isNull());
    EXPECT_TRUE(p.value("dsp").toArray()[0].toObject().value("valid").isNull());
    EXPECT_TRUE(CliReport::RowJson(CliReport::Row{}).value("serial").isNull());
    // The port as the kernel names it, the same text the update history
    // keeps; null when the host does not tell.
    EXPECT_TRUE(p.value("port").isNull());
    EXPECT_TRUE(p.value("port_short").isNull());
    partly.port = QStringLiteral("usb-0000:00:14.0-3/input0");
    EXPECT_EQ(CliReport::RowJson(partly).value("port").toString(), "usb-0000:00:14.0-3/input0");
    // Beside it, the port as every table and message spells it.
    EXPECT_EQ(CliReport::RowJson(partly).value("port_short").toString(), "00:14.0-3");
    EXPECT_TRUE(CliReport::RowJson(Headset(true, false, 1)).value("due").toObject().value("dsp_slot").isNull());

    struct
    {
        const char *rule;
        QJsonValue slot;
    } rules[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"", QJsonValue::Null}, {"7", QJsonValue::Null}};
    for (const auto &r : rules) {
        ReleaseManifest release;
        release.m_szReplaceSlot = QString::fromLatin1(r.rule);
        EXPECT_EQ(CliReport::ReleaseJson(release).value("replace_slot"), r.slot) << r.rule;
    }
}

// Why a headset could not be read, in its JSON as on standard error: the
// outcome's name, what happened and what to do; null for one read whole.
TEST(CliReport, JsonSaysWhyAHeadsetWasNotRead)
{
    const struct
    {
        UpdateOutcome why;
        const char *reason, *message, *next;
    } cases[] = {
        {UpdateOutcome::CommunicationFailure, "no-communication",
         "The headset could not be read: Unable to communicate with headset.",
         "Unplug the headset, plug it back in and run the command again."},
        {UpdateOutcome::Busy, "busy", "The headset is busy: another program is updating it.",
         "Run the command again once it has finished."},
        {UpdateOutcome::InUse, "in-use", "The headset is busy: another program kept reading it.",
         "Run the command again once it has finished."},
        {UpdateOutcome::Disconnected, "disconnected", "The headset was unplugged while it was read.",
         "Plug it back in and run the command again."},
    };
    for (const auto &c : cases) {
        CliReport::Row row;
        row.readFailed = true;
        row.readFailure = c.why;
        const QJsonObject o = CliReport::RowJson(row);
        EXPECT_EQ(o.value("reason").toString(), c.reason);
        EXPECT_EQ(o.value("message").toString(), c.message);
        EXPECT_EQ(o.value("next_step").toString(), c.next);
    }
    const QJsonObject read = CliReport::RowJson(Headset(true, true, 1));
    for (const char *key : {"reason", "message", "next_step"})
        EXPECT_TRUE(read.value(key).isNull()) << key;
}

// A headset left unfinished, as a person reads it and as a script does: its
// serial number written out, the port in its short form, when and why.
TEST(CliReport, UnfinishedHeadsetIsNamedWithItsPortWhenAndWhy)
{
    UpdateRecord r;
    r.startedUtc = QDateTime(QDate(2026, 12, 17), QTime(21, 49, 41, 302), Qt::UTC);
    r.serial = QStringLiteral("QZ7-\x1b[2J");
    r.model = QStringLiteral("QZ7");
    r.port = QStringLiteral("usb-0000:00:14.0-3/input0");
    r.outcome = QStringLiteral("disconnected");
    EXPECT_EQ(CliReport::UnfinishedText(r).toStdString(),
              "QZ7-\\x1b[2J on port 00:14.0-3, left unfinished on 2026-12-17 21:49 UTC (disconnected during update): "
              "plug it in to finish.");
    const QJsonObject o = CliReport::UnfinishedJson(r);
    EXPECT_EQ(o.value("serial").toString(), r.serial);
    EXPECT_EQ(o.value("port").toString(), r.port);
    EXPECT_EQ(o.value("port_short").toString(), "00:14.0-3");
    EXPECT_EQ(o.value("started_utc").toString(), "2026-12-17T21:49:41.302Z");
    EXPECT_EQ(o.value("outcome").toString(), "disconnected");
    EXPECT_EQ(o.value("message").toString(), CliReport::UnfinishedText(r));
    // Killed during it; no serial number; no port but the node.
    r.outcome = QStringLiteral("interrupted");
    r.serial.clear();
    r.port = QStringLiteral("/dev/hidraw4");
    EXPECT_EQ(CliReport::UnfinishedText(r).toStdString(),
              "The headset on /dev/hidraw4, left unfinished on 2026-12-17 21:49 UTC (the program ended during the "
              "update): plug it in to finish.");
}

// A message on a terminal: broken at spaces into lines shorter than the
// terminal, never within a word, the lines after the first indented.
TEST(CliReport, ParagraphsBreakBetweenWords)
{
    const QString text = QStringLiteral("talvo-qz7: the headset on port 00:14.0-8 (/dev/hidraw7) could not be read: "
                                        "Unable to communicate with headset.");
    EXPECT_EQ(CliReport::Paragraph(text, 0), text + QLatin1Char('\n'));
    EXPECT_EQ(CliReport::Paragraph(text, 200), text + QLatin1Char('\n'));
    EXPECT_EQ(CliReport::Paragraph(text, 40).toStdString(), "talvo-qz7: the headset on port\n"
                                                             "  00:14.0-8 (/dev/hidraw7) could not be\n"
                                                             "  read: Unable to communicate with\n"
                                                             "  headset.\n");
    for (int width : {30, 41, 80}) {
        const QString wrapped = CliReport::Paragraph(text, width);
        for (const QString &line : wrapped.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            EXPECT_LT(line.size(), width) << line.toStdString();
        EXPECT_EQ(wrapped.simplified(), text) << width;
    }
}

// Each image of the release with its size and SHA-256; null for an image the
// release does not carry.
TEST(CliReport, ImagesJsonGivesSizeAndSha256OrNull)
{
    const auto loaded = [](const QByteArray &bytes) {
        return FirmwareRelease::Source{FirmwareRelease::Status::Loaded, bytes};
    };
    const QByteArray dsp("\x01\x02\x03", 3);
    const QByteArray mcu(":00000001FF\r\n");
    const char *const dspJson = R"({"bytes":3,"sha256":"039058c6f2c0cb492c533b0a4d14ef77cc0f78abccced5287d84a1a2011cfb81"})";
    const char *const mcuJson = R"({"bytes":13,"sha256":"788e5ffc44ae4ee912fe01f495951f96b0accd5705e184dcaea197d8b64856a6"})";
    const struct
    {
        FirmwareRelease release;
        QString json;
    } cases[] = {
        {FirmwareRelease::Read({}, loaded(dsp), loaded(mcu)),
         QStringLiteral(R"({"dsp":%1,"mcu":%2})").arg(QLatin1String(dspJson), QLatin1String(mcuJson))},
        {FirmwareRelease::Read({}, {}, loaded(mcu)),
         QStringLiteral(R"({"dsp":null,"mcu":%1})").arg(QLatin1String(mcuJson))},
        {FirmwareRelease::Read({}, loaded(QByteArray()), {}), QStringLiteral(R"({"dsp":null,"mcu":null})")},
    };
    for (const auto &c : cases) {
        const QByteArray json = QJsonDocument(CliReport::ImagesJson(c.release)).toJson(QJsonDocument::Compact);
        EXPECT_EQ(QString::fromUtf8(json).toStdString(), c.json.toStdString());
    }
}

TEST(CliReport, ProgressFigures)
{
    struct Case
    {
        unsigned steps, total;
        qint64 elapsedMs;
        int percent, rate, left;
    } cases[] = {
        {0, 0, 0, 0, -1, -1},           // no range yet
        {0, 1000, 2000, 0, -1, -1},     // nothing done: no rate
        {100, 1000, 400, 10, -1, -1},   // too early to tell a rate
        {500, 1000, 1000, 50, 500, 1},
        {999, 1000, 9990, 99, 100, 0},
        {1200, 1000, 1000, 100, 1000, 0}, // past the range (the wait's polls)
    };
    for (const Case &c : cases) {
        const CliReport::Progress p = CliReport::ProgressOf(c.steps, c.total, c.elapsedMs);
        EXPECT_EQ(p.percent, c.percent) << c.steps;
        EXPECT_EQ(p.packetsPerSecond, c.rate) << c.steps;
        EXPECT_EQ(p.secondsLeft, c.left) << c.steps;
    }
}

// Every phase has its words; a line drawn again stays shorter than the
// terminal is wide, down to 40 columns, giving up the rate first, then the
// node, then the end of the serial number.
TEST(CliReport, ProgressLinesFitTheWidth)
{
    CliReport::Progress p;
    p.percent = 41;
    p.packetsPerSecond = 880;
    p.secondsLeft = 75;
    const QString serial = QStringLiteral("QZ7-00012345-1"), node = QStringLiteral("/dev/hidraw10");
    struct Case
    {
        UpdatePhase phase;
        int width;
        const char *line;
    } cases[] = {
        {UpdatePhase::Dsp, 0, "QZ7-00012345-1 /dev/hidraw10  DSP  41 %    880 packets/s  1:15 left"},
        {UpdatePhase::Mcu, 80, "QZ7-00012345-1 /dev/hidraw10  MCU  41 %    880 packets/s  1:15 left"},
        {UpdatePhase::Dsp, 60, "QZ7-00012345-1 /dev/hidraw10  DSP  41 %  1:15 left"},
        {UpdatePhase::Dsp, 45, "QZ7-00012345-1  DSP  41 %  1:15 left"},
        {UpdatePhase::Restart, 0, "QZ7-00012345-1 /dev/hidraw10  restarting: waiting for the headset to come back"},
        {UpdatePhase::Restart, 60, "QZ7-00012345-1 /dev/hidraw10  restarting"},
        {UpdatePhase::Restart, 40, "QZ7-00012345-1  restarting"},
        {UpdatePhase::Verify, 50, "QZ7-00012345-1 /dev/hidraw10  reading back"},
        {UpdatePhase::Verify, 0, "QZ7-00012345-1 /dev/hidraw10  reading the headset back"},
    };
    for (const Case &c : cases) {
        const QString line = CliReport::ProgressLine(serial, node, c.phase, p, c.width);
        EXPECT_EQ(line, c.line) << c.width;
        if (c.width)
            EXPECT_LT(line.size(), c.width);
    }
    // A serial number longer than the terminal is cut.
    EXPECT_EQ(CliReport::ProgressLine(QString(60, QLatin1Char('S')), node, UpdatePhase::Dsp, p, 40).size(), 39);

    // A headset that has ended: its outcome's name among the progress lines
    // (the sentence is for the results), fitted the same way.
    const struct
    {
        UpdateOutcome outcome;
        int width;
        const char *line;
    } ended[] = {
        {UpdateOutcome::Installed, 0, "QZ7-00012345-1 /dev/hidraw10  installed"},
        {UpdateOutcome::UpToDate, 0, "QZ7-00012345-1 /dev/hidraw10  up to date"},
        {UpdateOutcome::Disconnected, 0, "QZ7-00012345-1 /dev/hidraw10  failed (disconnected)"},
        {UpdateOutcome::CommunicationFailure, 50, "QZ7-00012345-1  failed (no-communication)"},
    };
    for (const auto &e : ended)
        EXPECT_EQ(CliReport::EndedLine(serial, node, e.outcome, e.width).toStdString(), e.line);
    EXPECT_TRUE(CliReport::ResultText(UpdateOutcome::Stopped, UpdatePhase::Restart).contains("restart on its own"));
    EXPECT_EQ(CliReport::ResultText(UpdateOutcome::Stopped, UpdatePhase::Dsp), OutcomeTable::Text(UpdateOutcome::Stopped));
}

// Ten headsets' results, three failed, at the widths of a terminal: no line
// as wide as the terminal, each headset's sentence once in its row, the
// columns aligned to the longest serial and port, the count, and last the
// failed ones again with their ports and what to do.
TEST(CliReport, ResultsFitTheWidthAndEndWithTheFailedOnes)
{
    std::vector<CliReport::Result> results;
    for (int k = 1; k <= 10; ++k) {
        results.push_back({QStringLiteral("QZ7-00012345-%1").arg(k),
                           k < 9 ? QStringLiteral("00:14.0-%1").arg(k) : QStringLiteral("00:14.0-10.%1").arg(k - 8),
                           UpdateOutcome::Installed, UpdatePhase::Verify});
    }
    results[3].outcome = UpdateOutcome::DspFailure;
    results[6].serial.clear(); // never read
    results[6].outcome = UpdateOutcome::CommunicationFailure;
    results[8].outcome = UpdateOutcome::Stopped;
    results[8].phase = UpdatePhase::Restart;
    for (int width : {0, 40, 60, 80, 120}) {
        const QString text = CliReport::Results(results, width);
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            if (width) {
                EXPECT_LT(line.size(), width) << line.toStdString();
            }
        }
        ASSERT_TRUE(text.endsWith(QLatin1Char('\n')));
        const QString one = text.simplified(); // wrapped sentences joined again
        EXPECT_EQ(one.count(QStringLiteral("Firmware Upgrade Successful.")), 7) << width;
        EXPECT_EQ(one.count(OutcomeTable::Text(UpdateOutcome::DspFailure)), 1) << width;
        EXPECT_EQ(one.count(OutcomeTable::Text(UpdateOutcome::CommunicationFailure)), 1) << width;
        EXPECT_EQ(one.count(QStringLiteral("Stopped while the headset restarts")), 1) << width;
        // The count, then each failed one with its port and what to do.
        const QString tail = one.mid(one.indexOf(QStringLiteral("7 installed, 0 up to date, 3 failed. What to do:")));
        EXPECT_TRUE(tail.contains(QStringLiteral("QZ7-00012345-4 00:14.0-4 ") +
                                  OutcomeTable::NextStep(UpdateOutcome::DspFailure)))
            << text.toStdString();
        EXPECT_TRUE(tail.contains(QStringLiteral("(not read) 00:14.0-7 ") +
                                  OutcomeTable::NextStep(UpdateOutcome::CommunicationFailure)))
            << text.toStdString();
        EXPECT_TRUE(tail.contains(QStringLiteral("QZ7-00012345-9 00:14.0-10.1 Run talvo-qz7 check once the headset is "
                                                 "back from its restart.")))
            << text.toStdString();
        EXPECT_FALSE(tail.contains(QStringLiteral("QZ7-00012345-1 "))) << text.toStdString();
        // Aligned: every row's port and text begin where the header's do.
        const qsizetype port = lines[0].indexOf(QStringLiteral("PORT")), result = lines[0].indexOf(QStringLiteral("RESULT"));
        EXPECT_EQ(port, QStringLiteral("QZ7-00012345-10  ").size());
        EXPECT_EQ(result, port + QStringLiteral("00:14.0-10.2  ").size());
        for (const QString &line : lines) {
            if (line.startsWith(QStringLiteral("QZ7-")) || line.startsWith(QLatin1Char('('))) {
                EXPECT_EQ(line.indexOf(QStringLiteral("00:14.0-")), port) << line.toStdString();
                // Narrower than that, the text goes on lines of its own.
                if (width == 0 || width >= 60) {
                    EXPECT_EQ(line.at(result - 1), QLatin1Char(' ')) << line.toStdString();
                    EXPECT_NE(line.at(result), QLatin1Char(' ')) << line.toStdString();
                }
            }
        }
    }
    // Nothing failed: the count ends the results.
    EXPECT_TRUE(CliReport::Results({results[0], results[1]}).endsWith(
        QStringLiteral("2 installed, 0 up to date, 0 failed.\n")));
}

// Columns fitted to the terminal: the columns named left out in their
// order, then the last one wrapped under itself; a line of one cell stands
// apart.
TEST(CliReport, ColumnsLeaveOutThenWrap)
{
    const std::vector<QStringList> lines{{"A", "BB", "CCC", "LAST"},
                                         {"a", "bbbbbbbbbb", "c", "one two three four five six"},
                                         {"a free line of its own, as long as it is"}};
    const struct
    {
        int width;
        const char *text;
    } cases[] = {
        {0, "A  BB          CCC  LAST\n"
            "a  bbbbbbbbbb  c    one two three four five six\n"
            "a free line of its own, as long as it is\n"},
        {48, "A  BB          CCC  LAST\n"
             "a  bbbbbbbbbb  c    one two three four five six\n"
             "a free line of its own, as long as it is\n"},
        {47, "A  CCC  LAST\n"
             "a  c    one two three four five six\n"
             "a free line of its own, as long as it is\n"},
        {30, "CCC  LAST\n"
             "c    one two three four five\n"
             "     six\n"
             "a free line of its own, as\n"
             "long as it is\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CliReport::Columns(lines, c.width, {1, 0}).toStdString(), c.text) << c.width;
    // Too little room beside the others: the text on lines of its own.
    EXPECT_EQ(CliReport::Columns({{"KEY", "TEXT"}, {"abcdefgh", "one two three"}}, 16).toStdString(),
              "KEY       TEXT\nabcdefgh\n    one two\n    three\n");
    EXPECT_EQ(CliReport::Wrap(QStringLiteral("abcdefghij kl"), 4).join(QLatin1Char('|')).toStdString(), "abcd|efgh|ij|kl");
}

} // namespace

// What `talvo-qz7 history` prints, without a file: CSV quoting as RFC 4180
// has it (read back by a parser of the test's own), the JSON fields and
// their nulls, and a table that carries no control character of a device
// to the terminal.
#include "cli/HistoryReport.h"
#include "headset/DeviceText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

UpdateRecord Installed()
{
    UpdateRecord r;
    r.id = 7;
    r.startedUtc = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53, 589), Qt::UTC);
    r.utilityVersion = QStringLiteral("1.0");
    r.frontEnd = QStringLiteral("command-line");
    r.model = QStringLiteral("QZ7");
    r.serial = QStringLiteral("QZ7,\"7\"");
    r.port = QStringLiteral("/dev/hidraw3");
    r.mcuBefore = QStringLiteral("01.01.05");
    r.dsp1Before = QStringLiteral("01.01.00.05");
    r.dsp2Before = QString(); // no valid image
    r.releaseMcu = QStringLiteral("01.01.06");
    r.releaseDsp = QStringLiteral("01.01.00.06");
    r.releaseReplace = QStringLiteral("0");
    r.slotWritten = 2;
    r.outcome = QStringLiteral("installed");
    r.mcuAfter = QStringLiteral("01.01.06");
    r.dsp1After = QStringLiteral("01.01.00.05");
    r.dsp2After = QStringLiteral("01.01.00.06");
    r.durationMs = 187654;
    return r;
}

UpdateRecord Interrupted()
{
    UpdateRecord r;
    r.id = 3;
    r.startedUtc = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
    r.frontEnd = QStringLiteral("windows");
    r.serial = QStringLiteral("QZ7-1\r\nline two");
    r.mcuBefore = QStringLiteral("01.01.05");
    r.outcome = QStringLiteral("interrupted");
    return r;
}

// RFC 4180 read back: the rows of TEXT, each a list of fields; false when
// TEXT is not well formed (a quote inside an unquoted field, a line not
// ending in CRLF, an unclosed quote).
bool ParseCsv(const QString &text, std::vector<QStringList> *rows)
{
    rows->clear();
    QStringList row;
    QString field;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        if (text[i] == QLatin1Char('"')) {
            ++i;
            for (;;) {
                if (i >= n)
                    return false;
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            while (i < n && text[i] != QLatin1Char(',') && text[i] != QLatin1Char('\r')) {
                if (text[i] == QLatin1Char('"') || text[i] == QLatin1Char('\n'))
                    return false;
                field += text[i++];
            }
        }
        row << field;
        field.clear();
        if (i < n && text[i] == QLatin1Char(',')) {
            ++i;
            continue;
        }
        if (i + 1 >= n || text[i] != QLatin1Char('\r') || text[i + 1] != QLatin1Char('\n'))
            return false;
        i += 2;
        rows->push_back(row);
        row.clear();
    }
    return true;
}

TEST(HistoryReport, CsvFieldQuotesWhatRfc4180Asks)
{
    const std::pair<const char *, const char *> cases[] = {
        {"QZ7-00012345-1", "QZ7-00012345-1"},
        {"", ""},
        {"  spaced ", "  spaced "},
        {"QZ7,7", "\"QZ7,7\""},
        {"QZ7 \"7\"", "\"QZ7 \"\"7\"\"\""},
        {"QZ7,\"7\"", "\"QZ7,\"\"7\"\"\""},
        {"\"", "\"\"\"\""},
        {"a\r\nb", "\"a\r\nb\""},
        {"a\nb", "\"a\nb\""},
        {"a\rb", "\"a\rb\""},
        {"tab\there", "tab\there"},
    };
    for (const auto &[field, want] : cases)
        EXPECT_EQ(HistoryReport::CsvField(QString::fromUtf8(field)).toStdString(), want) << field;
}

TEST(HistoryReport, CsvReadsBackAsTheJsonFields)
{
    const std::vector<UpdateRecord> records{Installed(), Interrupted()};
    const QString csv = HistoryReport::Csv(records);
    std::vector<QStringList> rows;
    ASSERT_TRUE(ParseCsv(csv, &rows)) << csv.toStdString();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], HistoryReport::Fields());
    EXPECT_EQ(rows[0].size(), 19);

    // Every field as JSON has it: text made printable, numbers in decimal,
    // a null as an empty field.
    const QJsonArray json = HistoryReport::Json(records).value(QStringLiteral("records")).toArray();
    ASSERT_EQ(json.size(), 2);
    for (int r = 0; r < 2; ++r) {
        ASSERT_EQ(rows[r + 1].size(), rows[0].size());
        for (int f = 0; f < rows[0].size(); ++f) {
            const QJsonValue v = json[r].toObject().value(rows[0][f]);
            const QString want = v.isString()   ? DeviceText::Printable(v.toString())
                                 : v.isDouble() ? QString::number(v.toInteger())
                                                : QString();
            EXPECT_EQ(rows[r + 1][f].toStdString(), want.toStdString()) << rows[0][f].toStdString();
        }
    }
    EXPECT_EQ(rows[1][5].toStdString(), "QZ7,\"7\"");
    EXPECT_EQ(rows[2][5].toStdString(), "QZ7-1\\x0d\\x0aline two");
    // The first data row, whole.
    EXPECT_TRUE(csv.contains(QStringLiteral(
        "\r\n7,2026-03-14T09:26:53.589Z,1.0,command-line,QZ7,\"QZ7,\"\"7\"\"\",/dev/hidraw3,01.01.05,01.01.00.05,,"
        "01.01.06,01.01.00.06,0,2,installed,01.01.06,01.01.00.05,01.01.00.06,187654\r\n")))
        << csv.toStdString();
    // No records: the header alone.
    EXPECT_EQ(HistoryReport::Csv({}), HistoryReport::Fields().join(QLatin1Char(',')) + QStringLiteral("\r\n"));
}

TEST(HistoryReport, JsonHasTheSchemaAndNullsForWhatIsNotKnown)
{
    const QJsonObject o = HistoryReport::Json({Interrupted(), Installed()});
    EXPECT_EQ(o.value(QStringLiteral("schema")).toInt(), 1);
    EXPECT_EQ(o.keys(), (QStringList{QStringLiteral("records"), QStringLiteral("schema")}));
    const QJsonArray records = o.value(QStringLiteral("records")).toArray();
    ASSERT_EQ(records.size(), 2);
    const QJsonObject interrupted = records[0].toObject();
    QStringList keys = HistoryReport::Fields();
    keys.sort();
    EXPECT_EQ(interrupted.keys(), keys);
    EXPECT_EQ(interrupted.value(QStringLiteral("outcome")).toString().toStdString(), "interrupted");
    for (const char *unknown : {"model", "port", "dsp1_before", "release_mcu", "mcu_after", "duration_ms"})
        EXPECT_TRUE(interrupted.value(QLatin1String(unknown)).isNull()) << unknown;
    EXPECT_EQ(interrupted.value(QStringLiteral("slot_written")).toInt(-1), 0);
    EXPECT_EQ(interrupted.value(QStringLiteral("started_utc")).toString().toStdString(), "2026-03-01T00:00:00.000Z");
    const QJsonObject installed = records[1].toObject();
    EXPECT_EQ(installed.value(QStringLiteral("id")).toInteger(), 7);
    EXPECT_EQ(installed.value(QStringLiteral("duration_ms")).toInteger(), 187654);
    EXPECT_EQ(installed.value(QStringLiteral("serial")).toString().toStdString(), "QZ7,\"7\"");
    EXPECT_TRUE(installed.value(QStringLiteral("dsp2_before")).isNull());
    // As the tool prints it: one line.
    EXPECT_FALSE(QJsonDocument(o).toJson(QJsonDocument::Compact).contains('\n'));
}

TEST(HistoryReport, PrintableEscapesWhatATerminalWouldObey)
{
    const std::pair<const char16_t *, const char *> cases[] = {
        {u"QZ7-00012345-1", "QZ7-00012345-1"},
        {u"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {u"a\r\nb\tc", "a\\x0d\\x0ab\\x09c"},
        {u"del\x7f", "del\\x7f"},
        {u"c1\x9b" "31m", "c1\\x9b31m"},
        {u"left\u202eright", "left\\u202eright"},
        {u"zero\u200bwidth", "zero\\u200bwidth"},
        {u"line\u2028sep", "line\\u2028sep"},
        {u"back\\slash", "back\\slash"},
        {u"Zürich ÆØÅ", "Zürich ÆØÅ"},
    };
    for (const auto &[text, want] : cases)
        EXPECT_EQ(DeviceText::Printable(QString::fromUtf16(text)).toStdString(), want) << want;
}

TEST(HistoryReport, TableShowsEachRecordOnOneLineWithoutControlCharacters)
{
    UpdateRecord hostile = Installed();
    hostile.serial = QStringLiteral("QZ7\x1b[2J\r\nFAKE\u202e");
    hostile.model = QStringLiteral("Q\x07Z7");
    const QString table = HistoryReport::Table({hostile, Interrupted()});
    const QStringList lines = table.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << table.toStdString(); // header, two records, the final line end
    EXPECT_TRUE(lines[3].isEmpty());
    for (const QChar c : table)
        EXPECT_TRUE(c == QLatin1Char('\n') || (c.unicode() >= 0x20 && c.category() != QChar::Other_Format &&
                                              c.category() != QChar::Other_Control))
            << int(c.unicode());
    EXPECT_TRUE(lines[1].contains(QStringLiteral("QZ7\\x1b[2J\\x0d\\x0aFAKE\\u202e")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("Q\\x07Z7")));

    // Columns line up under the header; versions before -> after once read
    // back, unknown values "-".
    const qsizetype outcome = lines[0].indexOf(QStringLiteral("OUTCOME"));
    EXPECT_EQ(lines[1].indexOf(QStringLiteral("installed")), outcome);
    EXPECT_EQ(lines[2].indexOf(QStringLiteral("interrupted")), outcome);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2026-03-14 09:26:53  ")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("01.01.05 -> 01.01.06")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("- -> 01.01.00.06")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("3:08")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("command line")));
    EXPECT_FALSE(lines[2].contains(QStringLiteral("->")));
}

// On a terminal the table fits its width: the columns a narrow terminal can
// do without are left out, a wider one keeps what a narrower one keeps, and
// time, serial number and outcome are always there; the port in its short
// form.
TEST(HistoryReport, TableFitsTheTerminal)
{
    UpdateRecord fleet = Installed();
    fleet.serial = QStringLiteral("QZ7-00012345-10");
    fleet.port = QStringLiteral("usb-0000:00:14.0-10.2/input0");
    fleet.dsp2Before = QStringLiteral("01.00.255.252");
    const std::vector<UpdateRecord> records{fleet, Interrupted(), Installed()};
    const QStringList all = HistoryReport::Table(records).section(QLatin1Char('\n'), 0, 0).split(
        QRegularExpression(QStringLiteral("  +")), Qt::SkipEmptyParts);
    EXPECT_EQ(all.size(), 12) << all.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(HistoryReport::Table(records).contains(QStringLiteral("  00:14.0-10.2  ")));
    QStringList wider;
    for (int width : {200, 160, 120, 100, 80, 60}) {
        const QString table = HistoryReport::Table(records, width);
        const QStringList lines = table.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &line : lines)
            EXPECT_LT(line.size(), width) << line.toStdString();
        ASSERT_EQ(lines.size(), 4) << table.toStdString();
        const QStringList header = lines[0].split(QRegularExpression(QStringLiteral("  +")), Qt::SkipEmptyParts);
        for (const char *kept : {"STARTED (UTC)", "SERIAL", "OUTCOME"})
            EXPECT_TRUE(header.contains(QLatin1String(kept))) << width << ": " << kept;
        for (const QString &column : header)
            EXPECT_TRUE(wider.isEmpty() || wider.contains(column)) << width << ": " << column.toStdString();
        EXPECT_TRUE(lines[1].contains(QStringLiteral("QZ7-00012345-10")));
        EXPECT_TRUE(lines[1].endsWith(QStringLiteral("installed")));
        wider = header;
    }
}

// The records of one update --all at 80 columns: each still names its
// headset (a record without a serial number by its port, which stays when the
// versions go), an invalid slot says so as list does, a version the update
// left as it was is shown once, and the headsets of one run come in the order
// of their ports, newest run first.
TEST(HistoryReport, EachRecordOfARunNamesItsHeadsetInOrder)
{
    const QDateTime run = QDateTime(QDate(2026, 12, 17), QTime(21, 49, 41), Qt::UTC);
    std::vector<UpdateRecord> records;
    const struct
    {
        qint64 id;
        int ms;
        const char *serial, *port, *outcome;
    } made[] = {{41, 802, "QZ7-2", "10.1", "installed"},
                {40, 302, "", "8", "no-communication"},
                {42, 303, "QZ7-1", "1", "installed"},
                {43, 301, "QZ7-3", "3", "installed"}};
    for (const auto &m : made) {
        UpdateRecord r = Installed();
        r.id = m.id;
        r.startedUtc = run.addMSecs(m.ms);
        r.serial = QString::fromLatin1(m.serial);
        r.port = QStringLiteral("usb-0000:00:14.0-%1/input0").arg(QLatin1String(m.port));
        r.outcome = QString::fromLatin1(m.outcome);
        r.dsp2Before = QStringLiteral("invalid");
        records.push_back(r);
    }
    UpdateRecord later = Installed();
    later.startedUtc = run.addSecs(1);
    records.push_back(later);
    HistoryReport::Order(&records);
    QStringList order;
    for (const UpdateRecord &r : records)
        order << QString::number(r.id);
    EXPECT_EQ(order.join(QLatin1Char(' ')), "7 42 43 40 41");

    const QString wide = HistoryReport::Table(records);
    EXPECT_TRUE(wide.contains(QStringLiteral("  invalid -> 01.01.00.06  "))) << wide.toStdString();
    EXPECT_FALSE(wide.contains(QStringLiteral("01.01.00.05 -> 01.01.00.05"))) << wide.toStdString();
    const QStringList lines = HistoryReport::Table(records, 80).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("PORT"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[4].contains(QRegularExpression(QStringLiteral("^2026-12-17 21:49:41  -  .*00:14.0-8  .*no-communication$"))))
        << lines[4].toStdString();
}

} // namespace

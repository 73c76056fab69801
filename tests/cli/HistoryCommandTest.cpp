// `talvo-qz7 history` as a program, on a state folder of the test's own:
// no file yet, a history of a few headsets (filters, formats, newest
// first), headsets that reported hostile texts (their CSV neither acts on a
// terminal nor runs in a spreadsheet), and a damaged file, which is an error
// that names it and leaves it as it was. Reading writes nothing.
#include "headset/UpdateHistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the built command-line program as a child process and checks its exit status, output and
// error text against a history file that the test itself prepares. The fixture sets up private
// paths, the tests write records through UpdateHistory or put raw bytes in place, and Tool then
// points the child at the same folder through its environment. Preparation has to come before the
// run, and the writing object goes out of scope first, so that what the child reads comes from the
// file alone. Checks that reading changes nothing compare the bytes from before the first run with
// those after the last.
struct ToolRun
{
    // Stays -1 when the program does not finish or crashes, so neither a check for 0 nor one for 1
    // can pass by accident.
    int status = -1;
    QString out, err;
};

// A file that cannot be opened reads as empty, the same as a file with nothing in it.
QByteArray Bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// GoogleTest builds a new fixture for each test, so each gets its own temporary folder, removed
// with its contents when the fixture goes.
class HistoryCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Only the name is set here; the folder is not created, and the test without a file relies
        // on that when it checks that the folder still does not exist.
        state = dir.path() + QStringLiteral("/state");
        // Has to match the place the program derives from XDG_STATE_HOME, or records written here
        // would never be seen by the child.
        path = state + QStringLiteral("/talvo/history.sqlite");
    }

    ToolRun Tool(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_STATE_HOME"), state);
        env.insert(QStringLiteral("HOME"), dir.path() + QStringLiteral("/home"));
        // Logging rules inherited from the caller could add Qt messages to stderr, where the
        // damaged-file test expects exactly one line.
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        p.setProcessEnvironment(env);
        // Arguments go to the program as a list without a shell, so a serial such as QZ7,"7"
        // arrives with its comma and quotes intact.
        p.start(QStringLiteral(TALVO_CLI), QStringList{QStringLiteral("history")} + args);
        ToolRun run;
        // Waits up to 60 seconds; a program that fails to start also ends here, with status -1 and
        // empty texts.
        if (!p.waitForFinished(60000))
            return run;
        run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.out = QString::fromUtf8(p.readAllStandardOutput());
        run.err = QString::fromUtf8(p.readAllStandardError());
        return run;
    }

    // Four records of three headsets, written as the update transaction
    // writes them; the last one never completed (its process is this one).
    void Fill()
    {
        UpdateHistory h(path);
        // ASSERT macros return from the enclosing function without a value, which is why Fill and
        // SetUp return void.
        ASSERT_EQ(h.Open(), 1) << h.Problem().toStdString();
        struct Row { const char *serial; const char *started; const char *outcome; };
        // Inserted oldest first, the reverse of the order the listing must show. The position also
        // matters: the second row gets id 2, which the exact CSV check expects.
        const Row rows[] = {{"QZ7-1", "2026-05-01T08:00:00.000Z", "installed"},
                            {"QZ7,\"7\"", "2026-05-02T09:30:00.000Z", "dsp-failure"},
                            {"QZ7-1", "2026-05-03T10:00:00.000Z", "up-to-date"},
                            {"QZ7-2", "2026-05-04T11:15:00.000Z", ""}};
        for (const Row &row : rows) {
            UpdateRecord r;
            r.startedUtc = QDateTime::fromString(QString::fromLatin1(row.started), Qt::ISODateWithMs);
            r.utilityVersion = QStringLiteral("1.0");
            r.frontEnd = QStringLiteral("command-line");
            r.model = QStringLiteral("QZ7");
            r.serial = QString::fromUtf8(row.serial);
            r.port = QStringLiteral("/dev/hidraw0");
            r.mcuBefore = QStringLiteral("01.01.05");
            r.dsp1Before = QStringLiteral("01.01.00.05");
            r.dsp2Before = QStringLiteral("01.01.00.04");
            r.releaseMcu = QStringLiteral("01.01.06");
            r.releaseDsp = QStringLiteral("01.01.00.06");
            r.releaseReplace = QStringLiteral("0");
            r.slotWritten = 2;
            const qint64 id = h.Begin(r);
            ASSERT_GT(id, 0);
            // An empty outcome skips Complete, so the record stays as Begin left it and is
            // reported as in-progress while this test process lives.
            if (!*row.outcome)
                continue;
            r.outcome = QString::fromLatin1(row.outcome);
            r.mcuAfter = QStringLiteral("01.01.06");
            r.dsp1After = QStringLiteral("01.01.00.05");
            r.dsp2After = QStringLiteral("01.01.00.06");
            r.durationMs = 61000;
            ASSERT_EQ(h.Complete(id, r), 1);
        }
    }

    // Takes one field from each record of a --json run, in printed order. Numbers become text and
    // a null becomes an empty string; output that is not a JSON object gives an empty list.
    static std::vector<std::string> Field(const ToolRun &run, const char *name)
    {
        std::vector<std::string> values;
        const QJsonObject o = QJsonDocument::fromJson(run.out.toUtf8()).object();
        for (const QJsonValue &r : o.value(QStringLiteral("records")).toArray())
            values.push_back(r.toObject().value(QLatin1String(name)).toVariant().toString().toStdString());
        return values;
    }

    QTemporaryDir dir;
    QString state, path;
};

TEST_F(HistoryCommand, WithoutAFileThereIsNothingOnRecordAndNothingIsMade)
{
    ToolRun run = Tool({});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(), ("No update on record in " + path + ".\n").toStdString());
    run = Tool({QStringLiteral("--json")});
    EXPECT_EQ(run.status, 0);
    // QJsonObject keeps its keys sorted, so "records" comes before "schema".
    EXPECT_EQ(run.out.toStdString(), "{\"records\":[],\"schema\":1}\n");
    run = Tool({QStringLiteral("--csv"), QStringLiteral("--serial"), QStringLiteral("QZ7-1")});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("id,started_utc,"))) << run.out.toStdString();
    // A single CRLF means the header line alone, even with a filter given.
    EXPECT_EQ(run.out.count(QStringLiteral("\r\n")), 1);
    EXPECT_FALSE(QFileInfo::exists(state));
}

TEST_F(HistoryCommand, ListsNewestFirstBySerialAndSince)
{
    Fill();
    const QByteArray before = Bytes(path);

    ToolRun run = Tool({QStringLiteral("--json")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(Field(run, "started_utc"),
              (std::vector<std::string>{"2026-05-04T11:15:00.000Z", "2026-05-03T10:00:00.000Z",
                                        "2026-05-02T09:30:00.000Z", "2026-05-01T08:00:00.000Z"}));
    // The one never completed: its process (this test) still runs.
    EXPECT_EQ(Field(run, "outcome"),
              (std::vector<std::string>{"in-progress", "up-to-date", "dsp-failure", "installed"}));
    EXPECT_EQ(run.out.count(QLatin1Char('\n')), 1);

    struct Case { QStringList args; std::vector<std::string> serials; };
    // The serial filter takes the whole text: "QZ7" finds nothing although every serial starts
    // with it. --since includes its own instant: 09:30:00Z keeps the record started then, and
    // 09:30:01 drops it. A date alone counts from midnight, a time without a zone is expected to
    // act as UTC, and 12:00+02:00 is 10:00 UTC, exactly the start of the later QZ7-1 record.
    const Case cases[] = {
        {{QStringLiteral("--serial"), QStringLiteral("QZ7-1")}, {"QZ7-1", "QZ7-1"}},
        {{QStringLiteral("--serial=QZ7,\"7\"")}, {"QZ7,\"7\""}},
        {{QStringLiteral("--serial"), QStringLiteral("QZ7")}, {}},
        {{QStringLiteral("--since"), QStringLiteral("2026-05-02")}, {"QZ7-2", "QZ7-1", "QZ7,\"7\""}},
        {{QStringLiteral("--since"), QStringLiteral("2026-05-02T09:30:00Z")}, {"QZ7-2", "QZ7-1", "QZ7,\"7\""}},
        {{QStringLiteral("--since"), QStringLiteral("2026-05-02T09:30:01")}, {"QZ7-2", "QZ7-1"}},
        {{QStringLiteral("--since"), QStringLiteral("2026-05-03T12:00:00+02:00"), QStringLiteral("--serial"),
          QStringLiteral("QZ7-1")},
         {"QZ7-1"}},
        {{QStringLiteral("--since"), QStringLiteral("2026-05-05")}, {}},
    };
    for (const Case &c : cases) {
        run = Tool(c.args + QStringList{QStringLiteral("--json")});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(Field(run, "serial"), c.serials) << c.args.join(QLatin1Char(' ')).toStdString();
    }

    // CSV of the headset whose serial has a comma and a quote: exactly.
    run = Tool({QStringLiteral("--csv"), QStringLiteral("--serial"), QStringLiteral("QZ7,\"7\"")});
    EXPECT_EQ(run.status, 0);
    // A field with a comma or quote is wrapped in quotes and its inner quotes are doubled, so
    // QZ7,"7" becomes "QZ7,""7""".
    EXPECT_EQ(run.out.toStdString(),
              "id,started_utc,utility_version,front_end,model,serial,port,mcu_before,dsp1_before,dsp2_before,"
              "release_mcu,release_dsp,release_replace,slot_written,outcome,mcu_after,dsp1_after,dsp2_after,"
              "duration_ms\r\n"
              "2,2026-05-02T09:30:00.000Z,1.0,command-line,QZ7,\"QZ7,\"\"7\"\"\",/dev/hidraw0,01.01.05,01.01.00.05,"
              "01.01.00.04,01.01.06,01.01.00.06,0,2,dsp-failure,01.01.06,01.01.00.05,01.01.00.06,61000\r\n");

    // For people: a header and a line per record, newest first.
    run = Tool({});
    EXPECT_EQ(run.status, 0);
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One header and four records; the empty piece after the last line end is dropped by the
    // split.
    ASSERT_EQ(lines.size(), 5) << run.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("STARTED (UTC)")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2026-05-04 11:15:00")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("in-progress")));
    EXPECT_TRUE(lines[4].endsWith(QStringLiteral("installed")));

    EXPECT_TRUE(Bytes(path) == before) << "reading changed the file";
}

// Headsets whose model or serial number would act on the terminal the CSV is
// shown on (a window title, a cleared screen, the clipboard through OSC 52)
// or run as a formula in the spreadsheet it is opened in: each cell as
// `history --csv` writes it, and not a control character in the whole.
TEST_F(HistoryCommand, CsvOfHostileDeviceTextIsInertOnATerminalAndInASpreadsheet)
{
    struct Case
    {
        const char16_t *model;
        const char16_t *serial;
        const char *cells; // model and serial as the CSV has them
    };
    // Control and format characters become visible escapes, while a backslash stays as it is. A
    // cell starting with =, +, - or @ gets a leading apostrophe; one starting with a tab needs
    // none, since it now begins with \x09, and an = further in is left alone. The \x9b literals
    // are split because a hex escape would otherwise swallow the digits that follow.
    const Case cases[] = {
        {u"QZ7", u"\x1b]0;owned\x07", R"c(QZ7,\x1b]0;owned\x07)c"},
        {u"QZ7", u"\x1b[2J\x1b[3J\x1b[H", R"c(QZ7,\x1b[2J\x1b[3J\x1b[H)c"},
        {u"QZ7", u"\x1b]52;c;b3duZWQ=\x1b\\", R"c(QZ7,\x1b]52;c;b3duZWQ=\x1b\)c"},
        {u"QZ7", u"\x9b" u"2J\x9d" u"0;c1\x9c", R"c(QZ7,\x9b2J\x9d0;c1\x9c)c"},
        {u"QZ7", u"QZ7-\r\nforged,row", R"c(QZ7,"QZ7-\x0d\x0aforged,row")c"},
        {u"QZ7", u"QZ7\u202e1-", R"c(QZ7,QZ7\u202e1-)c"},
        {u"QZ7", u"=HYPERLINK(\"http://x.example\",\"7\")", R"c(QZ7,"'=HYPERLINK(""http://x.example"",""7"")")c"},
        {u"QZ7", u"+1+1", R"c(QZ7,'+1+1)c"},
        {u"QZ7", u"-2+3", R"c(QZ7,'-2+3)c"},
        {u"QZ7", u"@SUM(1,1)", R"c(QZ7,"'@SUM(1,1)")c"},
        {u"QZ7", u"\t=1+1", R"c(QZ7,\x09=1+1)c"},
        {u"QZ7", u"\r=1+1", R"c(QZ7,\x0d=1+1)c"},
        {u"=cmd|' /C calc'!A0", u"QZ7-8", R"c('=cmd|' /C calc'!A0,QZ7-8)c"},
        {u"QZ7", u"QZ7-=1+1", R"c(QZ7,QZ7-=1+1)c"},
    };
    {
        UpdateHistory h(path);
        ASSERT_EQ(h.Open(), 1) << h.Problem().toStdString();
        for (const Case &c : cases) {
            UpdateRecord r;
            r.startedUtc = QDateTime(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC);
            r.frontEnd = QStringLiteral("command-line");
            r.model = QString::fromUtf16(c.model);
            r.serial = QString::fromUtf16(c.serial);
            r.port = QStringLiteral("/dev/hidraw0");
            ASSERT_GT(h.Begin(r), 0);
        }
    }
    const ToolRun run = Tool({QStringLiteral("--csv")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QStringLiteral("\r\n"));
    // Fourteen cases give 16 pieces: the header, the records, and the empty text after the final
    // CRLF. A line break let through from a serial would raise the count.
    ASSERT_EQ(lines.size(), int(std::size(cases)) + 2) << run.out.toStdString(); // header, records, end
    for (const Case &c : cases) {
        // The front end before and the port after pin both cells at their edges, so an extra or
        // missing prefix fails the match.
        const QString cells = QStringLiteral(",command-line,%1,/dev/hidraw0,").arg(QString::fromUtf8(c.cells));
        EXPECT_EQ(lines.filter(cells).size(), 1) << c.cells << "\n" << run.out.toStdString();
    }
    for (const QString &line : lines) {
        for (const QChar ch : line) {
            // The split has removed the row ends, so no control character may remain. The
            // categories catch what lies above 0x20: DEL and the C1 range as control, U+202E as
            // format.
            EXPECT_TRUE(ch.unicode() >= 0x20 && ch.category() != QChar::Other_Control &&
                        ch.category() != QChar::Other_Format)
                << "U+" << std::hex << int(ch.unicode()) << " in " << line.toStdString();
        }
    }
}

TEST_F(HistoryCommand, DamagedFileIsAnErrorNamingItAndIsLeftAsItWas)
{
    QDir().mkpath(QFileInfo(path).path());
    {
        // The inner block closes the file, which flushes it, before its bytes are read for
        // comparison.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("not a database, but someone's notes\n").repeated(100));
    }
    const QByteArray before = Bytes(path);
    for (const QStringList &args : {QStringList{}, QStringList{QStringLiteral("--json")},
                                    QStringList{QStringLiteral("--csv"), QStringLiteral("--serial"), QStringLiteral("S")}}) {
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.status, 1) << run.out.toStdString();
        // Nothing may reach stdout on failure, so a consumer of the JSON or CSV never gets a
        // partial document.
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("talvo-qz7: The update history ") + path))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("move it aside"))) << run.err.toStdString();
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
    }
    EXPECT_TRUE(Bytes(path) == before) << "the file was changed";
    // The folder must hold this one file, so a journal or a copy left beside it would fail the
    // test.
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList{QStringLiteral("history.sqlite")});
}

} // namespace

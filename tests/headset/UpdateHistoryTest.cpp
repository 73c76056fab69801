// The update history: a record kept exactly, the file and folder modes,
// the filters, an unfinished record read as "in-progress" or "interrupted",
// two processes writing at once, and files that are not a history or not
// the user's own (links, a FIFO, another user's file), left byte for byte
// as they were. Every case has a state folder of its own
// (XDG_STATE_HOME in a temporary folder).
#include "headset/PendingRecords.h"
#include "headset/UpdateHistory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>
#include <atomic>
#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray Bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

int Mode(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Runs SQL on the file through a connection of the test's own, as another
// program would; the first value of the last statement's first row.
QVariant Sql(const QString &path, const QStringList &statements)
{
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test-raw"));
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString &s : statements) {
            EXPECT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
            if (q.isSelect() && q.next())
                value = q.value(0);
        }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("test-raw"));
    return value;
}

UpdateRecord FullRecord()
{
    UpdateRecord r;
    r.startedUtc = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53, 589), Qt::UTC);
    r.utilityVersion = QStringLiteral("1.0");
    r.frontEnd = QStringLiteral("windows");
    r.model = QStringLiteral("QZ7");
    r.serial = QStringLiteral("QZ7-00012345-1");
    r.port = QStringLiteral("/dev/hidraw3");
    r.mcuBefore = QStringLiteral("01.01.05");
    r.dsp1Before = QStringLiteral("01.01.00.05");
    r.dsp2Before = QStringLiteral("01.01.00.04");
    r.releaseMcu = QStringLiteral("01.01.06");
    r.releaseDsp = QStringLiteral("01.01.00.06");
    r.releaseReplace = QStringLiteral("0");
    r.slotWritten = 2;
    return r;
}

void ExpectSame(const UpdateRecord &a, const UpdateRecord &b)
{
    EXPECT_EQ(a.startedUtc, b.startedUtc);
    EXPECT_EQ(a.startedUtc.timeSpec(), Qt::UTC);
    const std::pair<QString, QString> texts[] = {
        {a.utilityVersion, b.utilityVersion}, {a.frontEnd, b.frontEnd},     {a.model, b.model},
        {a.serial, b.serial},                 {a.port, b.port},             {a.mcuBefore, b.mcuBefore},
        {a.dsp1Before, b.dsp1Before},         {a.dsp2Before, b.dsp2Before}, {a.releaseMcu, b.releaseMcu},
        {a.releaseDsp, b.releaseDsp},         {a.releaseReplace, b.releaseReplace},
        {a.outcome, b.outcome},               {a.mcuAfter, b.mcuAfter},     {a.dsp1After, b.dsp1After},
        {a.dsp2After, b.dsp2After}};
    for (const auto &[x, y] : texts)
        EXPECT_EQ(x.toStdString(), y.toStdString());
    EXPECT_EQ(a.slotWritten, b.slotWritten);
    EXPECT_EQ(a.durationMs, b.durationMs);
}

class UpdateHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        state = dir.path() + QStringLiteral("/state");
        savedXdg = qgetenv("XDG_STATE_HOME");
        hadXdg = qEnvironmentVariableIsSet("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", QFile::encodeName(state));
        path = UpdateHistory::DefaultPath();
    }
    void TearDown() override
    {
        if (hadXdg)
            qputenv("XDG_STATE_HOME", savedXdg);
        else
            qunsetenv("XDG_STATE_HOME");
    }

    std::vector<UpdateRecord> All(UpdateHistory &h)
    {
        std::vector<UpdateRecord> records;
        EXPECT_EQ(h.Query(QString(), QDateTime(), &records), 1) << h.Problem().toStdString();
        return records;
    }

    QTemporaryDir dir;
    QString state, path;
    QByteArray savedXdg;
    bool hadXdg = false;
};

TEST_F(UpdateHistoryTest, DefaultPathIsInTheUsersStateFolder)
{
    EXPECT_EQ(path.toStdString(), (state + QStringLiteral("/talvo/history.sqlite")).toStdString());
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", "/home/pilot");
    // Unset, empty or relative: the XDG default below the home folder.
    for (const char *xdg : {"", "relative/state"}) {
        qputenv("XDG_STATE_HOME", xdg);
        EXPECT_EQ(UpdateHistory::DefaultPath().toStdString(), "/home/pilot/.local/state/talvo/history.sqlite") << xdg;
    }
    qunsetenv("XDG_STATE_HOME");
    EXPECT_EQ(UpdateHistory::DefaultPath().toStdString(), "/home/pilot/.local/state/talvo/history.sqlite");
    qputenv("HOME", home);
}

TEST_F(UpdateHistoryTest, KeepsTheRecordExactlyFromBeginToComplete)
{
    UpdateHistory writer;
    ASSERT_EQ(writer.Open(), 1) << writer.Problem().toStdString();
    EXPECT_EQ(Sql(path, {QStringLiteral("PRAGMA user_version")}).toInt(), UpdateHistory::kSchemaVersion);
    EXPECT_EQ(Sql(path, {QStringLiteral("PRAGMA journal_mode")}).toString().toStdString(), "wal");

    UpdateRecord r = FullRecord();
    const qint64 id = writer.Begin(r);
    ASSERT_GT(id, 0) << writer.Problem().toStdString();

    // Read by a second history of the same process while the first is
    // open: begun by a process that still runs.
    UpdateHistory reader;
    ASSERT_EQ(reader.Open(UpdateHistory::OpenMode::Existing), 1) << reader.Problem().toStdString();
    std::vector<UpdateRecord> records = All(reader);
    ASSERT_EQ(records.size(), 1u);
    UpdateRecord begun = r;
    begun.outcome = QStringLiteral("in-progress");
    ExpectSame(records[0], begun);
    EXPECT_EQ(records[0].id, id);
    EXPECT_TRUE(records[0].mcuAfter.isNull());

    r.outcome = QStringLiteral("installed");
    r.mcuAfter = QStringLiteral("01.01.06");
    r.dsp1After = QStringLiteral("01.01.00.05");
    r.dsp2After = QStringLiteral("01.01.00.06");
    r.durationMs = 187654;
    // What Complete does not write stays as Begin wrote it.
    UpdateRecord ending = r;
    ending.serial = QStringLiteral("CHANGED");
    ending.mcuBefore = QStringLiteral("00.00.00");
    ASSERT_EQ(writer.Complete(id, ending), 1) << writer.Problem().toStdString();
    records = All(reader);
    ASSERT_EQ(records.size(), 1u);
    ExpectSame(records[0], r);

    // A record is completed once, with an outcome an update ends with.
    EXPECT_EQ(writer.Complete(id, r), 0);
    EXPECT_EQ(writer.Complete(id + 100, r), 0);
    EXPECT_FALSE(writer.Problem().isEmpty());
    UpdateRecord second = FullRecord();
    const qint64 id2 = writer.Begin(second);
    ASSERT_GT(id2, id);
    for (const char *wrong : {"", "interrupted", "in-progress", "Installed"}) {
        second.outcome = QString::fromLatin1(wrong);
        EXPECT_EQ(writer.Complete(id2, second), 0) << wrong;
    }

    // Unknown values (empty) come back as null; no start time is now.
    UpdateRecord sparse;
    sparse.frontEnd = QStringLiteral("command-line");
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    const qint64 id3 = writer.Begin(sparse);
    ASSERT_GT(id3, id2);
    sparse.outcome = QStringLiteral("not-detected");
    ASSERT_EQ(writer.Complete(id3, sparse), 1);
    records = All(reader);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].id, id3);
    EXPECT_GE(records[0].startedUtc, before);
    EXPECT_TRUE(records[0].serial.isNull());
    EXPECT_TRUE(records[0].mcuBefore.isNull());
    EXPECT_EQ(records[0].durationMs, -1);
    EXPECT_EQ(records[0].slotWritten, 0);

    // Each history has a connection of its own: closing one leaves the
    // other working, and a new one after it works too.
    {
        UpdateHistory third;
        ASSERT_EQ(third.Open(), 1);
        EXPECT_EQ(All(third).size(), 3u);
    }
    EXPECT_EQ(All(reader).size(), 3u);
    EXPECT_GT(writer.Begin(FullRecord()), id3);
}

TEST_F(UpdateHistoryTest, FileAndFolderAreTheUsersAlone)
{
    // Made with no umask: the modes come from the history itself.
    const mode_t saved = ::umask(0);
    {
        UpdateHistory h;
        const int opened = h.Open();
        ::umask(saved);
        ASSERT_EQ(opened, 1) << h.Problem().toStdString();
        ASSERT_GT(h.Begin(FullRecord()), 0);
        EXPECT_EQ(Mode(path), 0600);
        EXPECT_EQ(Mode(path + QStringLiteral("-wal")), 0600);
        EXPECT_EQ(Mode(state + QStringLiteral("/talvo")), 0700);
        EXPECT_EQ(Mode(state), 0700);
    }
    EXPECT_EQ(Mode(path), 0600);
}

TEST_F(UpdateHistoryTest, MissingFileReadsEmptyAndIsNotMade)
{
    UpdateHistory h;
    ASSERT_EQ(h.Open(UpdateHistory::OpenMode::Existing), 1) << h.Problem().toStdString();
    std::vector<UpdateRecord> records{UpdateRecord()};
    EXPECT_EQ(h.Query(QStringLiteral("QZ7-1"), QDateTime(), &records), 1);
    EXPECT_TRUE(records.empty());
    EXPECT_FALSE(QFileInfo::exists(state));
    EXPECT_EQ(h.Begin(FullRecord()), -1);
}

TEST_F(UpdateHistoryTest, QueryFiltersBySerialAndStartNewestFirst)
{
    UpdateHistory h;
    ASSERT_EQ(h.Open(), 1) << h.Problem().toStdString();
    const QDateTime t0(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
    struct Row { const char *serial; qint64 minutes; };
    // Begun out of order; two at the same time (then the later row first).
    const Row rows[] = {{"QZ7-1", 0}, {"QZ7-2", 60}, {"QZ7-1", 1440}, {"QZ7-1,\"x\"", 30},
                        {"QZ7-1", 60}, {"qz7-1", 90}, {"QZ7-%", 120}};
    std::vector<qint64> ids;
    for (const Row &row : rows) {
        UpdateRecord r = FullRecord();
        r.serial = QString::fromUtf8(row.serial);
        r.startedUtc = t0.addSecs(row.minutes * 60);
        ids.push_back(h.Begin(r));
        ASSERT_GT(ids.back(), 0);
    }
    struct Case { const char *serial; QDateTime since; std::vector<int> rows; };
    const Case cases[] = {
        {"", QDateTime(), {2, 6, 5, 4, 1, 3, 0}},
        {"QZ7-1", QDateTime(), {2, 4, 0}},                          // exactly, not by pattern or case
        {"QZ7-%", QDateTime(), {6}},
        {"QZ7-1,\"x\"", QDateTime(), {3}},
        {"QZ7-9", QDateTime(), {}},
        {"", t0.addSecs(60 * 60), {2, 6, 5, 4, 1}},                 // at the start counts
        {"QZ7-1", t0.addSecs(61 * 60), {2}},
        {"QZ7-1", t0.addDays(2), {}},
        // A time in another zone is the same instant.
        {"", QDateTime(QDate(2026, 5, 1), QTime(16, 0), QTimeZone(3 * 3600)), {2, 6, 5, 4, 1}},
    };
    for (const Case &c : cases) {
        std::vector<UpdateRecord> records;
        ASSERT_EQ(h.Query(QString::fromUtf8(c.serial), c.since, &records), 1);
        std::vector<qint64> got, want;
        for (const UpdateRecord &r : records)
            got.push_back(r.id);
        for (int row : c.rows)
            want.push_back(ids[row]);
        EXPECT_EQ(got, want) << c.serial << " since " << c.since.toString(Qt::ISODate).toStdString();
    }
}

// An unfinished record's writer: this process, as Begin wrote it, or one
// of the ways a later process is not that writer.
struct Writer
{
    const char *name;
    const char *set; // SQL assignment applied to the record; "" leaves it
    const char *outcome;
};

class UnfinishedRecord : public UpdateHistoryTest, public ::testing::WithParamInterface<Writer>
{
};

TEST_P(UnfinishedRecord, IsInProgressOnlyWhileItsWriterRuns)
{
    UpdateHistory h;
    ASSERT_EQ(h.Open(), 1) << h.Problem().toStdString();
    const qint64 id = h.Begin(FullRecord());
    ASSERT_GT(id, 0);
    if (*GetParam().set) {
        Sql(path, {QStringLiteral("UPDATE updates SET %1 WHERE id = %2")
                       .arg(QString::fromLatin1(GetParam().set))
                       .arg(id)});
    }
    const std::vector<UpdateRecord> records = All(h);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].outcome.toStdString(), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    UpdateHistory, UnfinishedRecord,
    ::testing::Values(Writer{"thisProcess", "", "in-progress"},
                      // The pid of a running process (pid 1) that started at another time.
                      Writer{"pidOfAnotherProcess", "writer_pid = 1", "interrupted"},
                      Writer{"sameProcessOtherStart", "writer_start = '1'", "interrupted"},
                      // The same numbers in an earlier boot of the machine.
                      Writer{"earlierBoot", "writer_boot = '00000000-0000-0000-0000-000000000000'", "interrupted"},
                      Writer{"pidNotRunning", "writer_pid = 2147483646", "interrupted"},
                      Writer{"writerUnknown", "writer_pid = NULL, writer_start = NULL", "interrupted"}),
    [](const ::testing::TestParamInfo<Writer> &info) { return std::string(info.param.name); });

TEST_F(UpdateHistoryTest, RecordOfAKilledProcessReadsInterrupted)
{
    QProcess child;
    child.start(QStringLiteral(UPDATE_HISTORY_WRITER), {path, QStringLiteral("hold")});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForReadyRead(20000)) << child.readAllStandardError().toStdString();
    const qint64 id = child.readLine().trimmed().toLongLong();
    ASSERT_GT(id, 0) << child.readAllStandardError().toStdString();

    UpdateHistory h;
    ASSERT_EQ(h.Open(UpdateHistory::OpenMode::Existing), 1) << h.Problem().toStdString();
    std::vector<UpdateRecord> records = All(h);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].outcome.toStdString(), "in-progress");

    ASSERT_EQ(::kill(pid_t(child.processId()), SIGKILL), 0);
    ASSERT_TRUE(child.waitForFinished(10000));
    records = All(h);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, id);
    EXPECT_EQ(records[0].outcome.toStdString(), "interrupted");
    EXPECT_EQ(records[0].serial.toStdString(), "HOLD");
    EXPECT_EQ(records[0].durationMs, -1);
}

// A killed program stays a zombie until whoever adopted it collects it
// (at once, much later or, under a careless init, never): it runs nothing,
// and its record is interrupted from the moment it ended.
TEST_F(UpdateHistoryTest, RecordOfAnEndedProcessNotYetReapedReadsInterrupted)
{
    UpdateHistory h;
    ASSERT_EQ(h.Open(), 1) << h.Problem().toStdString();
    const qint64 id = h.Begin(FullRecord());
    ASSERT_GT(id, 0);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
        ::_exit(0);
    // Waits for its end and leaves it unreaped.
    siginfo_t info = {};
    ASSERT_EQ(::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT), 0);
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
    const QString line = QString::fromLatin1(stat.readAll());
    const QStringList fields = line.mid(line.lastIndexOf(QLatin1Char(')')) + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_GT(fields.size(), 19);
    EXPECT_EQ(fields.at(0).toStdString(), "Z");
    Sql(path, {QStringLiteral("UPDATE updates SET writer_pid = %1, writer_start = '%2' WHERE id = %3")
                   .arg(pid)
                   .arg(fields.at(19))
                   .arg(id)});

    const std::vector<UpdateRecord> records = All(h);
    ::waitpid(pid, nullptr, 0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].outcome.toStdString(), "interrupted");
}

TEST_F(UpdateHistoryTest, TwoProcessesWritingAtOnceAreBothRecorded)
{
    // Neither the file nor its folder exists yet: the two also race to
    // make them and to bring the schema up.
    constexpr int kEach = 60;
    const QString go = dir.path() + QStringLiteral("/go");
    QProcess a, b;
    a.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    b.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    a.start(QStringLiteral(UPDATE_HISTORY_WRITER), {path, QStringLiteral("many"), QString::number(kEach),
                                                    QStringLiteral("QZ7-A"), go});
    b.start(QStringLiteral(UPDATE_HISTORY_WRITER), {path, QStringLiteral("many"), QString::number(kEach),
                                                    QStringLiteral("QZ7-B"), go});
    ASSERT_TRUE(a.waitForStarted());
    ASSERT_TRUE(b.waitForStarted());
    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    EXPECT_EQ(a.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(a.exitCode(), 0);
    EXPECT_EQ(b.exitCode(), 0);

    UpdateHistory h;
    ASSERT_EQ(h.Open(UpdateHistory::OpenMode::Existing), 1) << h.Problem().toStdString();
    for (const char *serial : {"QZ7-A", "QZ7-B"}) {
        std::vector<UpdateRecord> records;
        ASSERT_EQ(h.Query(QString::fromLatin1(serial), QDateTime(), &records), 1);
        EXPECT_EQ(records.size(), size_t(kEach)) << serial;
        std::set<qint64> durations;
        for (const UpdateRecord &r : records) {
            EXPECT_EQ(r.outcome.toStdString(), "installed");
            durations.insert(r.durationMs);
        }
        EXPECT_EQ(durations.size(), size_t(kEach)) << serial;
    }
}

// Files that are not this utility's history, or not readable as one.
struct Unreadable
{
    const char *name;
    std::function<void(const QString &path)> make;
};

class UnreadableFile : public UpdateHistoryTest, public ::testing::WithParamInterface<Unreadable>
{
};

TEST_P(UnreadableFile, IsLeftByteForByteAndNamedInTheProblem)
{
    QDir().mkpath(QFileInfo(path).path());
    GetParam().make(path);
    const QByteArray before = Bytes(path);
    const QStringList filesBefore = QDir(QFileInfo(path).path()).entryList(QDir::Files);
    ASSERT_FALSE(before.isEmpty());

    for (UpdateHistory::OpenMode mode : {UpdateHistory::OpenMode::Create, UpdateHistory::OpenMode::Existing}) {
        UpdateHistory h;
        EXPECT_EQ(h.Open(mode), 0);
        EXPECT_TRUE(h.Problem().contains(path)) << h.Problem().toStdString();
        EXPECT_EQ(h.Begin(FullRecord()), -1);
        std::vector<UpdateRecord> records;
        EXPECT_EQ(h.Query(QString(), QDateTime(), &records), 0);
        EXPECT_TRUE(h.Problem().contains(path)) << h.Problem().toStdString();
    }
    EXPECT_TRUE(Bytes(path) == before) << "the file was changed";
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files), filesBefore);
}

void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

INSTANTIATE_TEST_SUITE_P(
    UpdateHistory, UnreadableFile,
    ::testing::Values(
        Unreadable{"notADatabase",
                   [](const QString &p) { Write(p, QByteArray("maintenance log\n").repeated(300)); }},
        Unreadable{"sqliteHeaderThenGarbage",
                   [](const QString &p) { Write(p, QByteArray("SQLite format 3\0", 16) + QByteArray(8000, '\x5a')); }},
        Unreadable{"anotherProgramsDatabase",
                   [](const QString &p) {
                       Sql(p, {QStringLiteral("CREATE TABLE flights (id INTEGER, pilot TEXT)"),
                               QStringLiteral("INSERT INTO flights VALUES (1, 'x')")});
                   }},
        Unreadable{"newerSchema",
                   [](const QString &p) {
                       Sql(p, {QStringLiteral("CREATE TABLE updates (id INTEGER PRIMARY KEY, serial TEXT)"),
                               QStringLiteral("PRAGMA user_version = 9")});
                   }},
        Unreadable{"historyCutShort",
                   [](const QString &p) {
                       {
                           UpdateHistory h(p);
                           ASSERT_EQ(h.Open(), 1);
                           for (int i = 0; i < 300; ++i) {
                               UpdateRecord r = FullRecord();
                               r.serial = QStringLiteral("QZ7-%1").arg(i);
                               ASSERT_GT(h.Begin(r), 0);
                           }
                       }
                       QFile f(p);
                       ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                       ASSERT_GT(f.size(), 4 * 4096);
                       f.resize(3 * 4096);
                   }},
        Unreadable{"aFolderInItsPlace",
                   [](const QString &p) {
                       // The folder's own listing is what stays unchanged here.
                       QDir().mkpath(p);
                       Write(QFileInfo(p).path() + QStringLiteral("/notes"), "kept");
                   }}),
    [](const ::testing::TestParamInfo<Unreadable> &info) { return std::string(info.param.name); });

// Things at the history's path, or at the paths of SQLite's files beside
// it, that are not a plain file of the user's own: refused when opening to
// write and to read, named in the problem, and left as they are; nothing is
// made where a link points.
struct NotOwn
{
    const char *name;
    const char *says; // in the problem
    bool asRoot;      // makes another user's file: needs root
    // Makes it at PATH; ELSEWHERE is a folder outside the state folder.
    std::function<void(const QString &path, const QString &elsewhere)> make;
};

void PrintTo(const NotOwn &notOwn, std::ostream *os)
{
    *os << notOwn.name;
}

class NotTheUsersOwnFile : public UpdateHistoryTest, public ::testing::WithParamInterface<NotOwn>
{
};

// Every entry of FOLDER (links, FIFOs and hidden ones too): a file's bytes,
// a link's target, or what it is.
std::map<QString, QByteArray> Listing(const QString &folder)
{
    std::map<QString, QByteArray> entries;
    const auto all = QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
    for (const QString &name : QDir(folder).entryList(all)) {
        const QString entry = folder + QLatin1Char('/') + name;
        struct stat st = {};
        EXPECT_EQ(::lstat(QFile::encodeName(entry).constData(), &st), 0) << entry.toStdString();
        if (S_ISLNK(st.st_mode))
            entries[name] = "link to " + QFile::encodeName(QFile::symLinkTarget(entry));
        else if (S_ISREG(st.st_mode))
            entries[name] = Bytes(entry) + " uid " + QByteArray::number(st.st_uid);
        else
            entries[name] = "type " + QByteArray::number(st.st_mode & S_IFMT);
    }
    return entries;
}

TEST_P(NotTheUsersOwnFile, IsRefusedLeftAsItIsAndNeverFollowed)
{
    if (GetParam().asRoot && ::geteuid() != 0)
        GTEST_SKIP() << "another user's file can be made only by root; this test runs as uid " << ::geteuid();
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    QDir().mkpath(QFileInfo(path).path());
    GetParam().make(path, elsewhere);
    const auto stateBefore = Listing(QFileInfo(path).path());
    const auto elsewhereBefore = Listing(elsewhere);

    for (UpdateHistory::OpenMode mode : {UpdateHistory::OpenMode::Create, UpdateHistory::OpenMode::Existing}) {
        UpdateHistory h;
        EXPECT_EQ(h.Open(mode), 0);
        EXPECT_TRUE(h.Problem().contains(path)) << h.Problem().toStdString();
        EXPECT_TRUE(h.Problem().contains(QLatin1String(GetParam().says))) << h.Problem().toStdString();
        EXPECT_TRUE(h.Problem().contains(QStringLiteral("move it aside"))) << h.Problem().toStdString();
        EXPECT_EQ(h.Begin(FullRecord()), -1);
    }
    EXPECT_EQ(Listing(QFileInfo(path).path()), stateBefore);
    EXPECT_EQ(Listing(elsewhere), elsewhereBefore) << "something was made or changed where a link points";
}

// A history of the user's own, made at P.
void History(const QString &p)
{
    UpdateHistory h(p);
    ASSERT_EQ(h.Open(), 1) << h.Problem().toStdString();
    ASSERT_GT(h.Begin(FullRecord()), 0);
}

void Link(const QString &target, const QString &at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    UpdateHistory, NotTheUsersOwnFile,
    ::testing::Values(
        NotOwn{"danglingSymlink", "a symbolic link", false,
               [](const QString &p, const QString &elsewhere) { Link(elsewhere + QStringLiteral("/made"), p); }},
        NotOwn{"symlinkToAHistory", "a symbolic link", false,
               [](const QString &p, const QString &elsewhere) {
                   History(elsewhere + QStringLiteral("/history.sqlite"));
                   Link(elsewhere + QStringLiteral("/history.sqlite"), p);
               }},
        NotOwn{"danglingSymlinkForItsLog", "a symbolic link", false,
               [](const QString &p, const QString &elsewhere) {
                   History(p);
                   Link(elsewhere + QStringLiteral("/made"), p + QStringLiteral("-wal"));
               }},
        NotOwn{"fifo", "a FIFO", false,
               [](const QString &p, const QString &) {
                   ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0);
               }},
        NotOwn{"anotherUsersFile", "a file of user", true,
               [](const QString &p, const QString &) {
                   History(p);
                   ASSERT_EQ(::chown(QFile::encodeName(p).constData(), 65534, 65534), 0);
               }}),
    [](const ::testing::TestParamInfo<NotOwn> &info) { return std::string(info.param.name); });

TEST_F(UpdateHistoryTest, FileHeldByAnotherProgramIsNotCalledDamaged)
{
    {
        UpdateHistory h;
        ASSERT_EQ(h.Open(), 1) << h.Problem().toStdString();
        ASSERT_GT(h.Begin(FullRecord()), 0);
    }
    // Another program holds the file, readers locked out too, for longer
    // than the busy time-out.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test-holder"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")));
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE updates SET port = port")));
        ASSERT_TRUE(q.exec(QStringLiteral("COMMIT")));

        UpdateHistory h;
        EXPECT_EQ(h.Open(), 0);
        EXPECT_TRUE(h.Problem().contains(path)) << h.Problem().toStdString();
        EXPECT_TRUE(h.Problem().contains(QStringLiteral("held by another program"))) << h.Problem().toStdString();
        EXPECT_FALSE(h.Problem().contains(QStringLiteral("damaged"))) << h.Problem().toStdString();
        q.finish();
        db.close();

        // Once it lets go, the same history opens.
        EXPECT_EQ(h.Open(), 1) << h.Problem().toStdString();
        EXPECT_EQ(All(h).size(), 1u);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("test-holder"));
}

// A stop does not wait for another program's hold: hurried, a write it
// holds up fails at once, and is told as held, not as a damaged file.
TEST_F(UpdateHistoryTest, HurriedWriteDoesNotWaitForAHold)
{
    {
        UpdateHistory made;
        ASSERT_EQ(made.Open(), 1) << made.Problem().toStdString();
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test-holder"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN IMMEDIATE")));

        UpdateHistory h;
        ASSERT_EQ(h.Open(), 1) << h.Problem().toStdString();
        std::atomic<bool> hurry{true};
        h.SetHurry(&hurry);
        QElapsedTimer waited;
        waited.start();
        EXPECT_EQ(h.Begin(FullRecord()), -1);
        EXPECT_LT(waited.elapsed(), 500);
        EXPECT_TRUE(h.Problem().contains(QStringLiteral("held by another program"))) << h.Problem().toStdString();
        EXPECT_FALSE(h.Problem().contains(QStringLiteral("move it aside"))) << h.Problem().toStdString();
        q.exec(QStringLiteral("ROLLBACK"));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("test-holder"));
}

// Records a history could not take, kept by programs that have ended, are
// written by the next program once each (also when two write them), the
// one left unended as begun (it reads interrupted); a running program's
// are its own, left alone.
TEST_F(UpdateHistoryTest, KeptRecordsAreWrittenOnceByTheNextProgram)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    ASSERT_TRUE(PendingRecords::Folder(path).startsWith(runtime.path()));

    const UpdateHistory::Writer gone{999999999, QStringLiteral("1"), QStringLiteral("another boot")};
    PendingRecords::Entry ended{QString(), path, -1, FullRecord(), gone};
    ended.record.outcome = QStringLiteral("installed");
    ended.record.mcuAfter = QStringLiteral("01.01.06");
    ended.record.durationMs = 41000;
    PendingRecords::Entry unended{QString(), path, -1, FullRecord(), gone};
    unended.record.port = QStringLiteral("/dev/hidraw4");
    PendingRecords::Entry running{QString(), path, -1, FullRecord(), UpdateHistory::Writer::Self()};
    running.record.port = QStringLiteral("/dev/hidraw5");
    for (PendingRecords::Entry *e : {&ended, &unended, &running})
        ASSERT_TRUE(PendingRecords::Keep(*e));
    EXPECT_EQ(PendingRecords::LeftBehind(path).size(), 2u);

    {
        UpdateHistory first, second;
        ASSERT_EQ(first.Open(), 1) << first.Problem().toStdString();
        ASSERT_EQ(second.Open(), 1) << second.Problem().toStdString();
        // Two programs at once take the same entries: each is written once.
        std::vector<PendingRecords::Entry> again = PendingRecords::LeftBehind(path);
        EXPECT_EQ(PendingRecords::WriteLeftBehind(first), 2);
        for (PendingRecords::Entry &e : again)
            EXPECT_EQ(PendingRecords::Write(second, e), 1);
        EXPECT_EQ(PendingRecords::WriteLeftBehind(second), 0);
        const std::vector<UpdateRecord> records = All(second);
        ASSERT_EQ(records.size(), 2u);
        std::map<QString, UpdateRecord> byPort;
        for (const UpdateRecord &r : records)
            byPort[r.port] = r;
        ExpectSame(byPort[ended.record.port], ended.record);
        EXPECT_EQ(byPort[unended.record.port].outcome, "interrupted");
    }
    EXPECT_TRUE(QFileInfo::exists(running.file));
    PendingRecords::Forget(running);
    EXPECT_TRUE(QDir(PendingRecords::Folder(path)).isEmpty());
    if (hadRuntime)
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

TEST_F(UpdateHistoryTest, StateFolderThatCannotBeMadeIsNamed)
{
    // A file where the state folder should be.
    Write(state, "in the way");
    UpdateHistory h;
    EXPECT_EQ(h.Open(), 0);
    EXPECT_TRUE(h.Problem().contains(path)) << h.Problem().toStdString();
    EXPECT_TRUE(h.Problem().contains(QStringLiteral("XDG_STATE_HOME"))) << h.Problem().toStdString();
    EXPECT_EQ(Bytes(state), QByteArray("in the way"));
}

} // namespace

#include "headset/UpdateHistory.h"

#include "headset/UpdateOutcome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>
#include <QVariant>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcUpdateHistory, "updatehistory", QtInfoMsg)

namespace {

constexpr char kContext[] = "UpdateHistory";


// The outcomes an update ends with; the two that only reading tells
// ("in-progress", "interrupted") are not among them.
const QStringList &EndOutcomes()
{
    static const QStringList outcomes = [] {
        QStringList names;
        for (UpdateOutcome o : OutcomeTable::All())
            names << OutcomeTable::Name(o);
        return names;
    }();
    return outcomes;
}

// Times as stored: UTC, fixed width, so that text order is time order.
QString TimeText(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

// An empty text is a value not known: NULL in the file.
QVariant Text(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

QString ReadFirstLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readLine(256)).trimmed();
}

// This boot of the machine.
QString BootId()
{
    static const QString id = ReadFirstLine(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return id;
}

// The fields of /proc/PID/stat from the third (the state) on; empty when
// there is no such process.
QStringList StatFields(qint64 pid)
{
    const QString stat = ReadFirstLine(QStringLiteral("/proc/%1/stat").arg(pid));
    // The second field, the command's name in parentheses, may hold spaces
    // and parentheses itself: the fields after it start at the last ")".
    const qsizetype close = stat.lastIndexOf(QLatin1Char(')'));
    if (close < 0)
        return {};
    return stat.mid(close + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// When process PID started, in clock ticks after boot (field 22 of
// /proc/PID/stat); empty when there is no such process. With the boot, it
// tells one process from a later one that got the same pid.
QString StartTime(const QStringList &fields)
{
    constexpr int kStartTime = 22 - 3; // fields are counted from 1; these begin with the 3rd
    return fields.size() > kStartTime ? fields.at(kStartTime) : QString();
}

// A process that has ended but is not yet reaped by its parent (a zombie,
// or one being torn down) runs nothing: a killed program is one until
// whoever adopted it collects it.
bool HasEnded(const QStringList &fields)
{
    return !fields.isEmpty() && (fields.at(0) == QLatin1String("Z") || fields.at(0) == QLatin1String("X") ||
                                 fields.at(0) == QLatin1String("x"));
}

// Makes the folder DIR and those above it that are missing, each 0700.
bool MakeFolder(const QString &dir, QString *error)
{
    if (QFileInfo(dir).isDir())
        return true;
    const QString parent = QFileInfo(dir).path();
    if (parent != dir && !MakeFolder(parent, error))
        return false;
    if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("%1: %2").arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

// "user NAME (uid N)", or "uid N" for an account without a name.
Phrase UserText(uid_t uid)
{
    struct passwd entry = {}, *found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return Phrase(kContext, QT_TRANSLATE_NOOP("UpdateHistory", "user %1 (uid %2)"),
                      {QString::fromLocal8Bit(found->pw_name), QString::number(uid)});
    return Phrase(kContext, QT_TRANSLATE_NOOP("UpdateHistory", "uid %1"), {QString::number(uid)});
}

// What is at PATH when it is not a plain file of this process's user: "a
// symbolic link", "a folder", "a file of user NAME (uid N)", ...; empty when
// it is one, or when nothing is there (*MISSING then set). ERROR: why PATH
// could not be looked at, when it could not.
Phrase NotOwnPlainFile(const QString &path, bool *missing, QString *error)
{
    *missing = false;
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            *missing = true;
        else
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return Phrase();
    }
    if (S_ISLNK(st.st_mode))
        return Phrase(kContext, QT_TRANSLATE_NOOP("UpdateHistory", "a symbolic link"));
    if (S_ISDIR(st.st_mode))
        return Phrase(kContext, QT_TRANSLATE_NOOP("UpdateHistory", "a folder"));
    if (S_ISFIFO(st.st_mode))
        return Phrase(kContext, QT_TRANSLATE_NOOP("UpdateHistory", "a FIFO"));
    if (S_ISSOCK(st.st_mode))
        return Phrase(kContext, QT_TRANSLATE_NOOP("UpdateHistory", "a socket"));
    if (!S_ISREG(st.st_mode))
        return Phrase(kContext, QT_TRANSLATE_NOOP("UpdateHistory", "a device"));
    if (st.st_uid != ::geteuid())
        return Phrase(kContext, QT_TRANSLATE_NOOP("UpdateHistory", "a file of %1"), {UserText(st.st_uid)});
    return Phrase();
}

const char kColumns[] = "id, started_utc, utility_version, front_end, model, serial, port, "
                        "mcu_before, dsp1_before, dsp2_before, release_mcu, release_dsp, release_replace, "
                        "slot_written, outcome, mcu_after, dsp1_after, dsp2_after, duration_ms, "
                        "writer_pid, writer_start, writer_boot";

} // namespace

QString UpdateHistory::DefaultPath()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative path in an XDG variable is to be ignored.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/talvo/history.sqlite");
}

UpdateHistory::UpdateHistory(const QString &path) : m_path(path) {}

UpdateHistory::~UpdateHistory()
{
    if (m_connection.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

Phrase UpdateHistory::NotOpen() const
{
    return Phrase(kContext, QT_TRANSLATE_NOOP("UpdateHistory", "The update history %1 is not open."), {m_path});
}

int UpdateHistory::Fail(const Phrase &problem, const QString &trace)
{
    m_problem = problem;
    qCDebug(lcUpdateHistory).noquote() << m_path << trace;
    return 0;
}

UpdateHistory::Cause UpdateHistory::CauseOf(const QSqlError &error) const
{
    // SQLite's primary result code (extended codes keep it in their low
    // byte).
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number) & 0xff;
    if (!number)
        return Cause::Other;
    switch (code) {
    case 5: // BUSY
    case 6: // LOCKED
        return Cause::Held;
    case 13: // FULL
        return Cause::Full;
    case 8:  // READONLY
    case 3:  // PERM
    case 23: // AUTH
        return Cause::NotWritable;
    case 10: // IOERR: writing a page, sizing the shared memory, ...
    case 14: // CANTOPEN: a log file beside it that cannot be made
        // On a full disk SQLite meets the end of the space where it makes
        // or grows a file of its own, and names the step, not the cause.
        return DiskFull() ? Cause::Full : code == 14 ? Cause::NotWritable : Cause::Other;
    default: return Cause::Other;
    }
}

bool UpdateHistory::DiskFull() const
{
    // Less room than SQLite needs to log one change and share its index.
    constexpr qint64 kRoomNeeded = 64 * 1024;
    struct statvfs fs = {};
    if (::statvfs(QFile::encodeName(QFileInfo(m_path).path()).constData(), &fs) != 0)
        return false;
    return qint64(fs.f_bavail) * qint64(fs.f_frsize) < kRoomNeeded;
}

Phrase UpdateHistory::WriteProblem(const QSqlError &error, const Phrase &consequence) const
{
    const QString file = QDir::toNativeSeparators(m_path);
    const QString reason = error.text();
    switch (CauseOf(error)) {
    case Cause::Held:
        // Not waited for when hurried (a stop): then it was held, for no
        // telling how long.
        if (m_pHurry && m_pHurry->load())
            return Phrase(kContext,
                          QT_TRANSLATE_NOOP("UpdateHistory",
                                            "The update history %1 is held by another program (%2): %3. Close the "
                                            "program that holds it (an sqlite3 session, another talvo-qz7)."),
                          {file, reason, consequence});
        return Phrase(kContext,
                      QT_TRANSLATE_NOOP("UpdateHistory",
                                        "The update history %1 is held by another program for longer than %2 s "
                                        "(%3): %4. Close the program that holds it (an sqlite3 session, another "
                                        "talvo-qz7)."),
                      {file, QString::number(kBusyTimeoutMs / 1000), reason, consequence});
    case Cause::NotWritable:
        return Phrase(kContext,
                      QT_TRANSLATE_NOOP("UpdateHistory",
                                        "The update history %1 is not writable (%2): %3. Check the permissions of "
                                        "the file and its folder."),
                      {file, reason, consequence});
    case Cause::Full:
        return Phrase(kContext,
                      QT_TRANSLATE_NOOP("UpdateHistory",
                                        "The update history %1 cannot grow: its disk is full (%2): %3. Free some "
                                        "space on it."),
                      {file, reason, consequence});
    case Cause::Other: break;
    }
    return Phrase(kContext, QT_TRANSLATE_NOOP("UpdateHistory", "The update history %1 could not be written (%2): %3."),
                  {file, reason, consequence});
}

int UpdateHistory::Unreadable(const QSqlError &error, const Phrase &consequence)
{
    // Another program's hold, a full disk or a file that cannot be written
    // say nothing of the file itself: it is not damaged, and nobody is told
    // to move it aside.
    if (CauseOf(error) == Cause::Other)
        return Damaged(error.text());
    m_open = false;
    QSqlDatabase::database(m_connection, false).close();
    return Fail(WriteProblem(error, consequence), QStringLiteral("Open: ") + error.text());
}

Phrase UpdateHistory::OpenConsequence(OpenMode mode)
{
    return mode == OpenMode::Create
        ? Phrase(kContext, QT_TRANSLATE_NOOP("UpdateHistory", "nothing can be put on record now"))
        : Phrase(kContext, QT_TRANSLATE_NOOP("UpdateHistory", "it cannot be read now"));
}

int UpdateHistory::Damaged(const Phrase &detail)
{
    m_open = false;
    QSqlDatabase::database(m_connection, false).close();
    return Fail(Phrase(kContext,
                       QT_TRANSLATE_NOOP("UpdateHistory",
                                         "The update history %1 cannot be read: it is damaged or not this utility's "
                                         "history (%2). It is left as it is: move it aside (or put back a copy) and a "
                                         "new history is started."),
                       {QDir::toNativeSeparators(m_path), detail}),
                QStringLiteral("Open: ") + detail.Text(Reader::Program));
}

int UpdateHistory::OwnFiles()
{
    // SQLite opens the file and makes its log files through whatever is at
    // their paths, following links: anything there but a plain file of this
    // user's (a link, dangling or not, a folder, a FIFO, another user's file)
    // is refused, as a damaged file is, and left as it is.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString path = m_path + QLatin1String(suffix);
        bool missing = false;
        QString error;
        const Phrase what = NotOwnPlainFile(path, &missing, &error);
        if (!error.isEmpty()) {
            return Fail(Phrase(kContext,
                               QT_TRANSLATE_NOOP("UpdateHistory",
                                                 "The update history %1 cannot be used: %2 cannot be looked at (%3). "
                                                 "Check the permissions of its folder."),
                               {QDir::toNativeSeparators(m_path), QDir::toNativeSeparators(path), error}),
                        QStringLiteral("Open: lstat %1: %2").arg(path, error));
        }
        if (!what.IsEmpty()) {
            m_open = false;
            return Fail(Phrase(kContext,
                               QT_TRANSLATE_NOOP("UpdateHistory",
                                                 "The update history %1 cannot be used: %2 is %3, not a file of your "
                                                 "own. It is left as it is: move it aside and a new history is "
                                                 "started."),
                               {QDir::toNativeSeparators(m_path), QDir::toNativeSeparators(path), what}),
                        QStringLiteral("Open: %1 is %2").arg(path, what.Text(Reader::Program)));
        }
    }
    return 1;
}

int UpdateHistory::Open(OpenMode mode)
{
    if (m_open)
        return 1;
    m_problem = Phrase();
    const QString file = QDir::toNativeSeparators(m_path);
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        return Fail(Phrase(kContext,
                           QT_TRANSLATE_NOOP("UpdateHistory",
                                             "The update history %1 cannot be kept: Qt's SQLite driver is missing. "
                                             "Install the package libqt6sql6-sqlite."),
                           {file}),
                    QStringLiteral("Open: no QSQLITE driver"));
    }

    bool missing = false;
    QString unused;
    NotOwnPlainFile(m_path, &missing, &unused);
    if (missing) {
        if (mode == OpenMode::Existing) {
            // Nothing on record yet; reading makes nothing.
            m_open = true;
            return 1;
        }
        QString error;
        if (!MakeFolder(QFileInfo(m_path).path(), &error)) {
            return Fail(Phrase(kContext,
                               QT_TRANSLATE_NOOP("UpdateHistory",
                                                 "The update history %1 cannot be kept: its folder cannot be made "
                                                 "(%2). Make the folder writable, or set XDG_STATE_HOME to one that "
                                                 "is."),
                               {file, error}),
                        QStringLiteral("Open: mkdir ") + error);
        }
        // Made here, before SQLite opens it, so that it is the user's alone
        // (SQLite gives the log files the same mode); never opened to
        // truncate, never through a link.
        const int fd = ::open(QFile::encodeName(m_path).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            ::close(fd);
        } else if (errno != EEXIST) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            return Fail(Phrase(kContext,
                               QT_TRANSLATE_NOOP("UpdateHistory",
                                                 "The update history %1 cannot be made (%2). Check that its folder "
                                                 "can be written, or set XDG_STATE_HOME to one that can."),
                               {file, reason}),
                        QStringLiteral("Open: create: ") + reason);
        }
    }
    if (!OwnFiles())
        return 0;

    if (m_connection.isEmpty()) {
        static std::atomic<int> s_connections{0};
        m_connection = QStringLiteral("talvo-update-history-%1").arg(++s_connections);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(m_path);
        // SQLite waits for another program's hold a slice at a time; Exec
        // waits the slices out, up to kBusyTimeoutMs, unless told to stop.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusySliceMs));
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.open()) {
        const QString reason = db.lastError().text();
        return Fail(Phrase(kContext,
                           QT_TRANSLATE_NOOP("UpdateHistory",
                                             "The update history %1 cannot be opened (%2). Check the file's "
                                             "permissions."),
                           {file, reason}),
                    QStringLiteral("Open: ") + reason);
    }

    // Only reads until the file is known to be this utility's history: a
    // file that is not is never written, not even its journal mode.
    // The version and the tables in one statement, so one snapshot: another
    // process may be making the schema right now (its migration is one
    // transaction), and the version before it with the tables after it
    // would look like a damaged file.
    QSqlQuery q(db);
    if (!Exec(q, QStringLiteral("SELECT (SELECT user_version FROM pragma_user_version), name FROM "
                                "(SELECT NULL AS name UNION ALL SELECT name FROM sqlite_master WHERE type = 'table')")))
        return Unreadable(q.lastError(), OpenConsequence(mode));
    int version = 0;
    QStringList tables;
    while (q.next()) {
        version = q.value(0).toInt();
        if (!q.value(1).isNull())
            tables << q.value(1).toString();
    }
    tables.removeAll(QStringLiteral("sqlite_sequence"));
    if (version > kSchemaVersion) {
        m_open = false;
        db.close();
        return Fail(Phrase(kContext,
                           QT_TRANSLATE_NOOP("UpdateHistory",
                                             "The update history %1 was written by a newer version of this utility "
                                             "(schema %2). It is left as it is: use the newer version, or move the "
                                             "file aside and a new history is started."),
                           {file, QString::number(version)}),
                    QStringLiteral("Open: schema %1").arg(version));
    }
    if ((version == 0 && !tables.isEmpty()) || (version > 0 && !tables.contains(QStringLiteral("updates"))))
        return Damaged(Phrase(kContext, QT_TRANSLATE_NOOP("UpdateHistory", "schema %1 with the tables %2"),
                              {QString::number(version), tables.join(QLatin1Char(' '))}));
    if (!Exec(q, QStringLiteral("PRAGMA quick_check")) || !q.next())
        return Unreadable(q.lastError(), OpenConsequence(mode));
    if (q.value(0).toString() != QLatin1String("ok"))
        return Damaged(q.value(0).toString());
    q.finish();

    if (mode == OpenMode::Create) {
        // Switching a new file to the log takes it whole, and SQLite says
        // "locked" at once, without its busy wait, while another process
        // does the same: tried again for as long as a writer waits.
        const bool wal = Exec(q, QStringLiteral("PRAGMA journal_mode=WAL")) && q.next() &&
                         q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
        if (!wal) {
            return Fail(WriteProblem(q.lastError(), OpenConsequence(mode)),
                        QStringLiteral("Open: journal_mode: ") + q.lastError().text());
        }
        q.finish();
        // A record written before anything is sent to the headset has to
        // survive a power cut.
        q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
        if (version < kSchemaVersion && !Migrate(version))
            return 0;
    }
    m_open = true;
    return 1;
}

int UpdateHistory::Migrate(int from)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    auto failed = [&](const QString &what) {
        const QSqlError error = q.lastError();
        q.exec(QStringLiteral("ROLLBACK"));
        return Fail(WriteProblem(error, OpenConsequence(OpenMode::Create)),
                    QStringLiteral("Migrate from %1: %2: %3").arg(from).arg(what, error.text()));
    };
    // Another process may be at the same step: the version is read again
    // once this one holds the write lock.
    if (!Exec(q, QStringLiteral("BEGIN IMMEDIATE")))
        return failed(QStringLiteral("begin"));
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return failed(QStringLiteral("version"));
    int version = q.value(0).toInt();
    q.finish();
    if (version < 1) {
        // 0 -> 1: the records.
        if (!q.exec(QStringLiteral(
                "CREATE TABLE updates ("
                " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                " started_utc TEXT NOT NULL,"
                " utility_version TEXT, front_end TEXT, model TEXT, serial TEXT, port TEXT,"
                " mcu_before TEXT, dsp1_before TEXT, dsp2_before TEXT,"
                " release_mcu TEXT, release_dsp TEXT, release_replace TEXT,"
                " slot_written INTEGER NOT NULL DEFAULT 0,"
                " outcome TEXT,"
                " mcu_after TEXT, dsp1_after TEXT, dsp2_after TEXT,"
                " duration_ms INTEGER,"
                " writer_pid INTEGER, writer_start TEXT, writer_boot TEXT)")) ||
            !q.exec(QStringLiteral("CREATE INDEX updates_by_serial ON updates (serial, started_utc)")))
            return failed(QStringLiteral("step 0 to 1"));
        version = 1;
    }
    if (!q.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)) || !q.exec(QStringLiteral("COMMIT")))
        return failed(QStringLiteral("commit"));
    return 1;
}

UpdateHistory::Writer UpdateHistory::Writer::Self()
{
    return Writer{qint64(::getpid()), StartTime(StatFields(::getpid())), BootId()};
}

bool UpdateHistory::Writer::Running() const
{
    // The same process only if the one with that pid now started when it
    // did, in this boot.
    if (pid <= 0 || start.isEmpty() || boot.isEmpty() || boot != BootId())
        return false;
    const QStringList fields = StatFields(pid);
    return StartTime(fields) == start && !HasEnded(fields);
}

bool UpdateHistory::Exec(QSqlQuery &q, const QString &sql)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (sql.isEmpty() ? q.exec() : q.exec(sql))
            return true;
        // Another program's hold is waited for, a slice at a time, as long
        // as a writer waits; a new file's switch to the log says "locked"
        // without SQLite's own wait.
        const bool held = CauseOf(q.lastError()) == Cause::Held ||
                          q.lastError().text().contains(QLatin1String("locked"), Qt::CaseInsensitive);
        if (!held || waited.elapsed() >= kBusyTimeoutMs || (m_pHurry && m_pHurry->load()))
            return false;
        q.finish();
        QThread::msleep(kBusySliceMs / 5);
    }
}

qint64 UpdateHistory::Begin(const UpdateRecord &record, const Writer &writer)
{
    if (!m_open || m_connection.isEmpty()) {
        Fail(m_problem.IsEmpty() ? NotOpen() : m_problem,
             QStringLiteral("Begin: not open"));
        return -1;
    }
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // A record written for another process (one that could not write it,
    // and has ended) is written once, however many write it at once; this
    // process's own are all its own.
    const Writer self = Writer::Self();
    const bool forAnother = writer.pid != self.pid || writer.start != self.start;
    q.prepare(QStringLiteral("INSERT INTO updates (started_utc, utility_version, front_end, model, serial, port, "
                             "mcu_before, dsp1_before, dsp2_before, release_mcu, release_dsp, release_replace, "
                             "slot_written, writer_pid, writer_start, writer_boot) "
                             "SELECT ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ? WHERE NOT ? OR NOT EXISTS (SELECT 1 "
                             "FROM updates WHERE started_utc = ? AND port IS ? AND writer_pid IS ? AND writer_start IS ?)"));
    const QDateTime started = record.startedUtc.isValid() ? record.startedUtc : QDateTime::currentDateTimeUtc();
    for (const QVariant &v :
         {QVariant(TimeText(started)), Text(record.utilityVersion), Text(record.frontEnd), Text(record.model),
          Text(record.serial), Text(record.port), Text(record.mcuBefore), Text(record.dsp1Before),
          Text(record.dsp2Before), Text(record.releaseMcu), Text(record.releaseDsp), Text(record.releaseReplace),
          QVariant(record.slotWritten), QVariant(writer.pid), Text(writer.start), Text(writer.boot),
          QVariant(forAnother ? 1 : 0), QVariant(TimeText(started)), Text(record.port), QVariant(writer.pid),
          Text(writer.start)})
        q.addBindValue(v);
    if (!Exec(q)) {
        Fail(WriteProblem(q.lastError(), Phrase(kContext, QT_TRANSLATE_NOOP("UpdateHistory", "this update is not on record yet"))),
             QStringLiteral("Begin: ") + q.lastError().text());
        return -1;
    }
    if (q.numRowsAffected() == 1)
        return q.lastInsertId().toLongLong();
    // Already there.
    QSqlQuery found(QSqlDatabase::database(m_connection, false));
    found.prepare(QStringLiteral(
        "SELECT id FROM updates WHERE started_utc = ? AND port IS ? AND writer_pid IS ? AND writer_start IS ?"));
    found.addBindValue(TimeText(started));
    found.addBindValue(Text(record.port));
    found.addBindValue(writer.pid);
    found.addBindValue(Text(writer.start));
    if (!Exec(found) || !found.next()) {
        Fail(WriteProblem(found.lastError(), Phrase(kContext, QT_TRANSLATE_NOOP("UpdateHistory", "this update is not on record yet"))),
             QStringLiteral("Begin: find: ") + found.lastError().text());
        return -1;
    }
    return found.value(0).toLongLong();
}

int UpdateHistory::Complete(qint64 id, const UpdateRecord &record)
{
    m_bNothingToComplete = false;
    if (!m_open || m_connection.isEmpty())
        return Fail(m_problem.IsEmpty() ? NotOpen() : m_problem,
                    QStringLiteral("Complete: not open"));
    if (!EndOutcomes().contains(record.outcome)) {
        return Fail(Phrase(kContext,
                           QT_TRANSLATE_NOOP("UpdateHistory",
                                             "The update history %1 was given an outcome it does not know (\"%2\")."),
                           {QDir::toNativeSeparators(m_path), record.outcome}),
                    QStringLiteral("Complete: outcome \"%1\" is not one an update ends with").arg(record.outcome));
    }
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("UPDATE updates SET slot_written = ?, outcome = ?, mcu_after = ?, dsp1_after = ?, "
                             "dsp2_after = ?, duration_ms = ? WHERE id = ? AND outcome IS NULL"));
    q.addBindValue(record.slotWritten);
    q.addBindValue(record.outcome);
    q.addBindValue(Text(record.mcuAfter));
    q.addBindValue(Text(record.dsp1After));
    q.addBindValue(Text(record.dsp2After));
    q.addBindValue(record.durationMs >= 0 ? QVariant(record.durationMs) : QVariant(QMetaType::fromType<qint64>()));
    q.addBindValue(id);
    if (!Exec(q)) {
        return Fail(WriteProblem(q.lastError(), Phrase(kContext, QT_TRANSLATE_NOOP("UpdateHistory", "this update's outcome is not on record yet"))),
                    QStringLiteral("Complete: ") + q.lastError().text());
    }
    if (q.numRowsAffected() != 1) {
        m_bNothingToComplete = true;
        return Fail(Phrase(kContext,
                           QT_TRANSLATE_NOOP("UpdateHistory", "The update history %1 has no unfinished record %2."),
                           {QDir::toNativeSeparators(m_path), QString::number(id)}),
                    QStringLiteral("Complete: no unfinished record %1").arg(id));
    }
    return 1;
}

int UpdateHistory::Query(const QString &serial, const QDateTime &since, std::vector<UpdateRecord> *newestFirst)
{
    newestFirst->clear();
    if (!m_open)
        return Fail(m_problem.IsEmpty() ? NotOpen() : m_problem,
                    QStringLiteral("Query: not open"));
    if (m_connection.isEmpty())
        return 1; // no file: nothing on record
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.tables().contains(QStringLiteral("updates")))
        return 1; // an empty file another process has just made

    QString sql = QStringLiteral("SELECT %1 FROM updates WHERE 1").arg(QLatin1String(kColumns));
    if (!serial.isEmpty())
        sql += QStringLiteral(" AND serial = :serial");
    if (since.isValid())
        sql += QStringLiteral(" AND started_utc >= :since");
    sql += QStringLiteral(" ORDER BY started_utc DESC, id DESC");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(sql);
    if (!serial.isEmpty())
        q.bindValue(QStringLiteral(":serial"), serial);
    if (since.isValid())
        q.bindValue(QStringLiteral(":since"), TimeText(since));
    if (!Exec(q))
        return ReadFailed(q.lastError());
    while (q.next()) {
        auto text = [&q](int column) { return q.isNull(column) ? QString() : q.value(column).toString(); };
        UpdateRecord r;
        r.id = q.value(0).toLongLong();
        r.startedUtc = QDateTime::fromString(text(1), Qt::ISODateWithMs).toUTC();
        r.utilityVersion = text(2);
        r.frontEnd = text(3);
        r.model = text(4);
        r.serial = text(5);
        r.port = text(6);
        r.mcuBefore = text(7);
        r.dsp1Before = text(8);
        r.dsp2Before = text(9);
        r.releaseMcu = text(10);
        r.releaseDsp = text(11);
        r.releaseReplace = text(12);
        r.slotWritten = q.value(13).toInt();
        r.outcome = text(14);
        r.mcuAfter = text(15);
        r.dsp1After = text(16);
        r.dsp2After = text(17);
        r.durationMs = q.isNull(18) ? -1 : q.value(18).toLongLong();
        if (r.outcome.isEmpty()) {
            // Not completed: still running only if the process that began it
            // still runs.
            const Writer writer{q.isNull(19) ? -1 : q.value(19).toLongLong(), text(20), text(21)};
            r.outcome = writer.Running() ? QStringLiteral("in-progress") : QStringLiteral("interrupted");
        }
        newestFirst->push_back(r);
    }
    if (q.lastError().isValid()) {
        newestFirst->clear();
        return ReadFailed(q.lastError());
    }
    return 1;
}

int UpdateHistory::ReadFailed(const QSqlError &error)
{
    const QString reason = error.text();
    if (CauseOf(error) != Cause::Other)
        return Fail(WriteProblem(error, Phrase(kContext, QT_TRANSLATE_NOOP("UpdateHistory", "it cannot be read now"))),
                    QStringLiteral("Query: ") + reason);
    return Fail(Phrase(kContext,
                       QT_TRANSLATE_NOOP("UpdateHistory",
                                         "The update history %1 cannot be read (%2). It is left as it is: if this "
                                         "happens again, move it aside (or put back a copy) and a new history is "
                                         "started."),
                       {QDir::toNativeSeparators(m_path), reason}),
                QStringLiteral("Query: ") + reason);
}

/*
 * Saves records the update history refused as small JSON files and replays them into the history
 * later. Keep writes an entry through ToJson under a name carrying a hash of the history's path;
 * LeftBehind finds files by that hash, restores them with FromJson and passes over those whose
 * writer still runs. Write puts an entry into an opened history, and Forget removes its file
 * afterwards. The files and the caller's Entry carry the state between calls, above all the row
 * id, without which a retry would begin a second row.
 */
#include "headset/PendingRecords.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPendingRecords, "pendingrecords", QtInfoMsg)

namespace {

// A folder of this user's own, and no one else's: a link or another user's
// folder is passed over.
bool OwnFolder(const QString &path)
{
    // lstat looks at a link itself, so a link to a suitable folder fails S_ISDIR. The mask 077
    // takes the bits of group and others: mode 0700 leaves 0 and passes, 0750 leaves 050 and
    // fails.
    struct stat st = {};
    return !path.isEmpty() && QDir::isAbsolutePath(path) &&
           ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool MakeOwnFolder(const QString &path)
{
    // An existing name is no failure yet, as an earlier record may have made the folder; OwnFolder
    // then judges what is there. Only the last part of the path is made, so a missing parent gives
    // false.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return OwnFolder(path);
}

QJsonValue Text(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QByteArray ToJson(const PendingRecords::Entry &e)
{
    const UpdateRecord &r = e.record;
    // These keys and those in FromJson must change together: a key that is not found there comes
    // back as its default, without an error. An id of -1 is stored as it is.
    return QJsonDocument(
               QJsonObject{{QStringLiteral("history"), e.historyPath},
                           {QStringLiteral("id"), e.id},
                           {QStringLiteral("started_utc"), r.startedUtc.toUTC().toString(Qt::ISODateWithMs)},
                           {QStringLiteral("utility_version"), Text(r.utilityVersion)},
                           {QStringLiteral("front_end"), Text(r.frontEnd)},
                           {QStringLiteral("model"), Text(r.model)},
                           {QStringLiteral("serial"), Text(r.serial)},
                           {QStringLiteral("port"), Text(r.port)},
                           {QStringLiteral("mcu_before"), Text(r.mcuBefore)},
                           {QStringLiteral("dsp1_before"), Text(r.dsp1Before)},
                           {QStringLiteral("dsp2_before"), Text(r.dsp2Before)},
                           {QStringLiteral("release_mcu"), Text(r.releaseMcu)},
                           {QStringLiteral("release_dsp"), Text(r.releaseDsp)},
                           {QStringLiteral("release_replace"), Text(r.releaseReplace)},
                           {QStringLiteral("slot_written"), r.slotWritten},
                           {QStringLiteral("outcome"), Text(r.outcome)},
                           {QStringLiteral("mcu_after"), Text(r.mcuAfter)},
                           {QStringLiteral("dsp1_after"), Text(r.dsp1After)},
                           {QStringLiteral("dsp2_after"), Text(r.dsp2After)},
                           {QStringLiteral("duration_ms"), r.durationMs},
                           {QStringLiteral("writer_pid"), e.writer.pid},
                           {QStringLiteral("writer_start"), e.writer.start},
                           {QStringLiteral("writer_boot"), e.writer.boot}})
        .toJson(QJsonDocument::Compact);
}

bool FromJson(const QByteArray &bytes, PendingRecords::Entry *e)
{
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    if (o.isEmpty() || !o.value(QStringLiteral("history")).isString())
        return false;
    const auto text = [&o](const char *key) { return o.value(QLatin1String(key)).toString(); };
    e->historyPath = text("history");
    // A missing id becomes -1, which Write takes as not begun; a default of 0 would pass for a row
    // already there.
    e->id = o.value(QStringLiteral("id")).toInteger(-1);
    UpdateRecord &r = e->record;
    r.startedUtc = QDateTime::fromString(text("started_utc"), Qt::ISODateWithMs).toUTC();
    r.utilityVersion = text("utility_version");
    r.frontEnd = text("front_end");
    r.model = text("model");
    r.serial = text("serial");
    r.port = text("port");
    r.mcuBefore = text("mcu_before");
    r.dsp1Before = text("dsp1_before");
    r.dsp2Before = text("dsp2_before");
    r.releaseMcu = text("release_mcu");
    r.releaseDsp = text("release_dsp");
    r.releaseReplace = text("release_replace");
    r.slotWritten = o.value(QStringLiteral("slot_written")).toInt();
    r.outcome = text("outcome");
    r.mcuAfter = text("mcu_after");
    r.dsp1After = text("dsp1_after");
    r.dsp2After = text("dsp2_after");
    r.durationMs = o.value(QStringLiteral("duration_ms")).toInteger(-1);
    e->writer = {o.value(QStringLiteral("writer_pid")).toInteger(-1), text("writer_start"), text("writer_boot")};
    return r.startedUtc.isValid();
}

// The name of the files kept for the history at PATH: the files of several
// histories may share a folder.
QString Prefix(const QString &historyPath)
{
    // Sixteen hex digits hold 64 bits of the hash, free of slashes and wildcards. They narrow the
    // search but do not prove the path, so LeftBehind compares historyPath as well.
    return QString::fromLatin1(
               QCryptographicHash::hash(QFile::encodeName(historyPath), QCryptographicHash::Sha256).toHex().left(16)) +
           QLatin1Char('-');
}

} // namespace

QString PendingRecords::Folder(const QString &historyPath)
{
    // Memory of the user's own first: it is not on the disk that may be
    // full, and it lasts as long as the login.
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset variable gives an empty path, which OwnFolder refuses; for user 1000 the next
    // candidate is /run/user/1000, tested the same way. Keep and LeftBehind must get the same
    // answer here for a kept file to be found again.
    if (!OwnFolder(runtime))
        runtime = QStringLiteral("/run/user/%1").arg(::geteuid());
    if (OwnFolder(runtime))
        return runtime + QStringLiteral("/talvo-unrecorded");
    return QFileInfo(historyPath).path() + QStringLiteral("/unrecorded");
}

bool PendingRecords::Keep(Entry &entry)
{
    const QString folder = Folder(entry.historyPath);
    if (!MakeOwnFolder(folder)) {
        qCDebug(lcPendingRecords).noquote() << "Keep: no folder of this user's own at" << folder;
        return false;
    }
    // An entry kept before returns to its own file, so that one record does not become two. The
    // random UUID lets several programs share the folder without agreeing on names.
    if (entry.file.isEmpty())
        entry.file = folder + QLatin1Char('/') + Prefix(entry.historyPath) +
                     QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".json");
    // Whole or not at all: written beside it, then put in its place.
    const QString partial = entry.file + QStringLiteral(".part");
    const QByteArray bytes = ToJson(entry);
    // O_TRUNC clears what an interrupted attempt left, and O_NOFOLLOW makes the open fail on a
    // link. The .part ending hides an unfinished file from LeftBehind, which lists *.json.
    const int fd = ::open(QFile::encodeName(partial).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    // A short write counts as a failure. fsync must succeed before the rename below, so that the
    // final name is not given to contents that may not have reached the disk.
    bool ok = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    // close comes first in the condition, so the descriptor is released even when the write
    // failed.
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(QFile::encodeName(partial).constData(), QFile::encodeName(entry.file).constData()) == 0;
    if (!ok) {
        qCDebug(lcPendingRecords).noquote() << "Keep: cannot write" << entry.file << ":" << std::strerror(errno);
        ::unlink(QFile::encodeName(partial).constData());
    }
    return ok;
}

void PendingRecords::Forget(const Entry &entry)
{
    if (!entry.file.isEmpty())
        ::unlink(QFile::encodeName(entry.file).constData());
}

std::vector<PendingRecords::Entry> PendingRecords::LeftBehind(const QString &historyPath)
{
    std::vector<Entry> entries;
    const QString folder = Folder(historyPath);
    if (!OwnFolder(folder))
        return entries;
    const QString prefix = Prefix(historyPath);
    for (const QFileInfo &info : QDir(folder).entryInfoList({prefix + QStringLiteral("*.json")}, QDir::Files)) {
        // Plain files of this user's own only.
        struct stat st = {};
        if (::lstat(QFile::encodeName(info.filePath()).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        QFile file(info.filePath());
        Entry entry;
        // At most 64 KiB are read: a longer record is cut there, no longer parses, and is skipped
        // like a damaged one.
        if (!file.open(QIODevice::ReadOnly) || !FromJson(file.read(64 * 1024), &entry) ||
            entry.historyPath != historyPath)
            continue;
        if (entry.writer.Running())
            continue;
        entry.file = info.filePath();
        entries.push_back(entry);
    }
    return entries;
}

int PendingRecords::Write(UpdateHistory &history, Entry &entry)
{
    // The new id goes into ENTRY before the end is tried. If Begin gives 7 and Complete then
    // fails, the result is 0, but the next call with this entry goes straight to Complete(7) and
    // adds no second row.
    if (entry.id < 0) {
        const qint64 id = history.Begin(entry.record, entry.writer);
        if (id < 0)
            return 0;
        entry.id = id;
    }
    if (entry.record.outcome.isEmpty())
        return 1;
    if (history.Complete(entry.id, entry.record))
        return 1;
    // Completed already (another program wrote the same entry): done.
    return history.NothingToComplete() ? 1 : 0;
}

int PendingRecords::WriteLeftBehind(UpdateHistory &history)
{
    int written = 0;
    for (Entry &entry : LeftBehind(history.Path())) {
        // With three entries and a refusal at the second, 1 is returned and two files stay for a
        // later start.
        if (!Write(history, entry))
            break; // the history takes none now
        qCDebug(lcPendingRecords).noquote() << "A record another program kept is now in" << history.Path();
        Forget(entry);
        ++written;
    }
    return written;
}

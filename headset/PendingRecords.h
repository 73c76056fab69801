#pragma once

#include "headset/UpdateHistory.h"
#include "headset/UpdateRecord.h"

#include <QString>
#include <vector>

// The records an update history could not take when they were written
// (another program held it, its disk was full, it could not be written),
// kept until it can, a file each: in the user's runtime folder
// ($XDG_RUNTIME_DIR, else /run/user/UID, when it is the user's own: memory
// that outlives the program but not the login, and not on the history's
// disk), else beside the history. A record kept is written by the program
// that made it as soon as the history takes it, and failing that, by the
// next program of either front end to start (RecordKeeper).
class PendingRecords
{
public:
    struct Entry
    {
        QString file;        // where it is kept; empty while it is not
        QString historyPath; // the history it belongs to
        qint64 id = -1;      // its row, when the history took its beginning
        UpdateRecord record; // an empty outcome: the update had not ended
        UpdateHistory::Writer writer;
    };

    // The folder the records for the history at HISTORYPATH are kept in.
    static QString Folder(const QString &historyPath);
    // Keeps ENTRY: in a new file, or in its own again. False when it cannot
    // be kept.
    static bool Keep(Entry &entry);
    static void Forget(const Entry &entry);
    // The entries kept for the history at HISTORYPATH by programs that no
    // longer run (those of a running program are its own to write).
    static std::vector<Entry> LeftBehind(const QString &historyPath);
    // Writes ENTRY into HISTORY, opened: its beginning where the history
    // lacks it (ENTRY.id is then set), its end when it has one. 1 once the
    // history holds all ENTRY knows (also when another program wrote it
    // first), else 0 with HISTORY's Problem().
    static int Write(UpdateHistory &history, Entry &entry);
    // Writes into HISTORY, opened, the entries left behind for it
    // (LeftBehind), and forgets each one it took. How many it took.
    static int WriteLeftBehind(UpdateHistory &history);
};

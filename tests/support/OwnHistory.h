#pragma once

// The update history of one test alone: XDG_STATE_HOME points into a folder
// of its own while the object lives (programs the test starts inherit it),
// and the records written there can be read back.
#include "headset/UpdateHistory.h"

#include <QTemporaryDir>
#include <QtGlobal>
#include <vector>

class OwnHistory
{
public:
    OwnHistory() : m_before(qgetenv("XDG_STATE_HOME")), m_hadBefore(qEnvironmentVariableIsSet("XDG_STATE_HOME"))
    {
        qputenv("XDG_STATE_HOME", m_dir.path().toUtf8());
    }
    ~OwnHistory()
    {
        if (m_hadBefore)
            qputenv("XDG_STATE_HOME", m_before);
        else
            qunsetenv("XDG_STATE_HOME");
    }
    OwnHistory(const OwnHistory &) = delete;
    OwnHistory &operator=(const OwnHistory &) = delete;

    QString Path() const { return UpdateHistory::DefaultPath(); }
    // Every record, newest first.
    std::vector<UpdateRecord> Records() const
    {
        std::vector<UpdateRecord> records;
        UpdateHistory history(Path());
        if (history.Open(UpdateHistory::OpenMode::Existing))
            history.Query(QString(), QDateTime(), &records);
        return records;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_before;
    bool m_hadBefore;
};

#pragma once

#include <QString>
#include <QStringList>
#include <QtMessageHandler>

// Captures the diagnostic trace while it lives: enables every category at
// debug level and records "category: message" lines.
class TraceCapture
{
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture &) = delete;
    TraceCapture &operator=(const TraceCapture &) = delete;

    QStringList Lines() const;
    // True when some captured line of CATEGORY contains TEXT.
    bool Contains(const QString &category, const QString &text) const;
    void Clear();

private:
    QtMessageHandler m_previous;
};

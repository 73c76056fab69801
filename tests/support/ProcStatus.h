#pragma once

#include <QByteArray>
#include <QFile>

// A size from /proc/self/status in kB, such as "VmRSS" or "VmHWM" (the peak);
// 0 when it cannot be read.
inline long ProcStatusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

inline double ProcStatusMb(const char *field)
{
    return ProcStatusKb(field) / 1024.0;
}

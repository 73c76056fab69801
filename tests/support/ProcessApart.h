#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Starts PROGRAM with ARGS as another program beside this one, its
// descriptors numbered from FIRSTFD (64 unless told) up. The simulator's uevent emulation names a
// device monitor's socket after its descriptor number: a second program
// whose monitor got the same number as this one's would take this process's
// device events away, and this one would take the second's as it opens its
// monitor later (a limit of the simulation only: a real netlink socket
// belongs to its process).
inline void StartApart(QProcess &process, const QString &program, const QStringList &args, int firstFd = 64)
{
    process.start(QStringLiteral("bash"),
                  QStringList{QStringLiteral("-c"),
                              QStringLiteral("for fd in $(seq 3 %1); do eval \"exec $fd</dev/null\"; done; "
                                             "exec \"$0\" \"$@\"")
                                  .arg(firstFd - 1),
                              program} +
                      args);
}

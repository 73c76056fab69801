// A stand-in for logind's inhibitor locks, for tests on a bus of their own:
//   login1-standin [--refuse | --refuse-shutdown]
// owns org.freedesktop.login1 on the system bus ($DBUS_SYSTEM_BUS_ADDRESS)
// and serves two methods of org.freedesktop.login1.Manager at
// /org/freedesktop/login1 as logind does:
//   Inhibit(what, who, why, mode) -> h   a pipe's write end; the lock lasts
//                                         until every copy of it is closed
//   ListInhibitors() -> a(ssssuu)         the locks still held
// With --refuse, Inhibit answers AccessDenied, as logind does when polkit
// says no; with --refuse-shutdown, only when "what" holds shutdown (polkit
// allowing the sleep lock and not the shutdown lock). Prints "ready" on standard output once the name is owned.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QSet>
#include <QStringList>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

struct Inhibitor
{
    QString what, who, why, mode;
    uint uid = 0, pid = 0;
};
Q_DECLARE_METATYPE(Inhibitor)

QDBusArgument &operator<<(QDBusArgument &argument, const Inhibitor &i)
{
    argument.beginStructure();
    argument << i.what << i.who << i.why << i.mode << i.uid << i.pid;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Inhibitor &i)
{
    argument.beginStructure();
    argument >> i.what >> i.who >> i.why >> i.mode >> i.uid >> i.pid;
    argument.endStructure();
    return argument;
}

class Manager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    Manager(bool refuse, bool refuseShutdown) : m_refuse(refuse), m_refuseShutdown(refuseShutdown) {}

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why,
                                    const QString &mode)
    {
        static const QSet<QString> kWhat = {QStringLiteral("shutdown"), QStringLiteral("sleep"),
                                            QStringLiteral("idle"), QStringLiteral("handle-power-key"),
                                            QStringLiteral("handle-suspend-key"),
                                            QStringLiteral("handle-hibernate-key"),
                                            QStringLiteral("handle-lid-switch")};
        const QStringList items = what.split(QLatin1Char(':'));
        for (const QString &item : items) {
            if (!kWhat.contains(item)) {
                sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("Invalid what value %1").arg(what));
                return {};
            }
        }
        if (mode != QLatin1String("block") && mode != QLatin1String("delay")) {
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("Invalid mode value %1").arg(mode));
            return {};
        }
        if (m_refuse || (m_refuseShutdown && items.contains(QStringLiteral("shutdown")))) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Access denied"));
            return {};
        }
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("pipe failed"));
            return {};
        }
        Held held;
        held.inhibitor.what = what;
        held.inhibitor.who = who;
        held.inhibitor.why = why;
        held.inhibitor.mode = mode;
        QDBusConnectionInterface *bus = connection().interface();
        held.inhibitor.uid = bus->serviceUid(message().service()).value();
        held.inhibitor.pid = bus->servicePid(message().service()).value();
        held.readEnd = fds[0];
        m_held.append(held);
        std::fprintf(stderr, "login1-standin: inhibit %s by pid %u\n", qPrintable(what), held.inhibitor.pid);
        // The answer carries a copy; ours goes now, so that the caller's is
        // the last one.
        QDBusUnixFileDescriptor writeEnd(fds[1]);
        ::close(fds[1]);
        return writeEnd;
    }

    QList<Inhibitor> ListInhibitors()
    {
        // A lock whose write ends are all closed reads as hung up: it is
        // gone, whatever the order in which the bus and the pipe woke us.
        QList<Inhibitor> result;
        for (auto it = m_held.begin(); it != m_held.end();) {
            pollfd p{it->readEnd, POLLIN, 0};
            if (::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP)) {
                std::fprintf(stderr, "login1-standin: released %s\n", qPrintable(it->inhibitor.what));
                ::close(it->readEnd);
                it = m_held.erase(it);
            } else {
                result.append(it->inhibitor);
                ++it;
            }
        }
        return result;
    }

private:
    struct Held
    {
        Inhibitor inhibitor;
        int readEnd = -1;
    };
    bool m_refuse;
    bool m_refuseShutdown;
    QList<Held> m_held;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<Inhibitor>();
    qDBusRegisterMetaType<QList<Inhibitor>>();
    const bool refuse = app.arguments().contains(QStringLiteral("--refuse"));
    const bool refuseShutdown = app.arguments().contains(QStringLiteral("--refuse-shutdown"));

    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "login1-standin: no bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    Manager manager(refuse, refuseShutdown);
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
        std::fprintf(stderr, "login1-standin: cannot own org.freedesktop.login1: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "Login1StandIn.moc"

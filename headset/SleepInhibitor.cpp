#include "headset/SleepInhibitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSleepInhibitor, "sleepinhibitor", QtInfoMsg)

SleepInhibitor::SleepInhibitor(QObject *parent) : QObject(parent)
{
}

SleepInhibitor::~SleepInhibitor()
{
    Release();
}

int SleepInhibitor::Take()
{
    if (IsHeld())
        return 1;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        qCDebug(lcSleepInhibitor) << "No system bus, sleep is not inhibited:" << bus.lastError().message();
        return 0;
    }
    // A shutdown would cut the firmware as a suspend would: both are held,
    // so that a desktop asks before powering off. Where a shutdown lock is
    // not allowed (logind asks polkit for each kind), sleep and idle are
    // still held.
    for (const char *asked : {kWhat, kWhatWithoutShutdown}) {
        const QString what = QString::fromLatin1(asked);
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        // Who and why, as the desktop shows them to a person who would
        // suspend, shut down or log out.
        call << what << QCoreApplication::translate("SleepInhibitor", "Talvo QZ7 Firmware Update Utility")
             << QCoreApplication::translate("SleepInhibitor", "Firmware update in progress")
             << QStringLiteral("block");
        // Blocks without running events: nothing else happens in the window
        // before the lock is settled.
        const QDBusMessage reply = bus.call(call, QDBus::Block, kReplyTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            qCDebug(lcSleepInhibitor) << "logind refused the inhibitor" << what << ":" << reply.errorName()
                                      << reply.errorMessage();
            // No logind, or no answer: asking again for less would only wait
            // as long again.
            if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.AccessDenied") &&
                reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"))
                return 0;
            continue;
        }
        const QList<QVariant> arguments = reply.arguments();
        QDBusUnixFileDescriptor lock;
        if (arguments.size() == 1)
            lock = qvariant_cast<QDBusUnixFileDescriptor>(arguments.first());
        if (!lock.isValid()) {
            qCDebug(lcSleepInhibitor) << "logind's answer holds no file descriptor, sleep is not inhibited:"
                                      << reply.signature();
            return 0;
        }
        m_lock = lock;
        m_what = what;
        qCDebug(lcSleepInhibitor) << "Inhibited:" << what;
        return 1;
    }
    return 0;
}

void SleepInhibitor::Release()
{
    if (!IsHeld())
        return;
    // The copy in logind's answer went with the answer: this is the last
    // descriptor, and closing it ends the lock.
    m_lock = QDBusUnixFileDescriptor();
    qCDebug(lcSleepInhibitor) << "Allowed again:" << m_what;
    m_what.clear();
}

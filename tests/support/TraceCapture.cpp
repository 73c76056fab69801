/*
 * Collects log messages through a Qt message handler. The handler is a plain function without an
 * object, so the lines live in globals shared by all captures, under a mutex because Qt may call
 * it from any thread.
 */
#include "tests/support/TraceCapture.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_mutex;
QStringList g_lines;

// The previous handler is not called, so captured messages do not reach the usual output.
void handler(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker lock(&g_mutex);
    g_lines << QString::fromLatin1(context.category ? context.category : "default") + QStringLiteral(": ") + message;
}
} // namespace

TraceCapture::TraceCapture()
{
    // The later rule wins, which keeps Qt's own debug messages out.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true\nqt.*.debug=false"));
    // Done before the handler goes in, so that lines left by an earlier capture are dropped.
    Clear();
    m_previous = qInstallMessageHandler(handler);
}

TraceCapture::~TraceCapture()
{
    qInstallMessageHandler(m_previous);
    QLoggingCategory::setFilterRules(QString());
}

QStringList TraceCapture::Lines() const
{
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

bool TraceCapture::Contains(const QString &category, const QString &text) const
{
    // With the colon included, category "usb" does not match a line of "usb.link".
    const QString prefix = category + QStringLiteral(": ");
    for (const QString &line : Lines())
        if (line.startsWith(prefix) && line.contains(text))
            return true;
    return false;
}

void TraceCapture::Clear()
{
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
}

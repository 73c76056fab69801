#include "app/CommandLine.h"

#include "headset/BuiltInRelease.h"

#include <QList>
#include <QMutex>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr char kProgram[] = "talvo-firmware-update";
constexpr char kVersion[] = TALVO_UTILITY_VERSION;

void Print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

QString ReplaceRule(const QString &digit)
{
    if (digit == u'0')
        return QStringLiteral("replace=0 (the DSP slot with the older image)");
    if (digit == u'1' || digit == u'2')
        return QStringLiteral("replace=%1 (DSP slot %1)").arg(digit);
    return QStringLiteral("no replace rule");
}

// Messages held back while the display is being opened.
struct HeldMessage
{
    QtMsgType type;
    int line;
    QByteArray file, function, category;
    QString text;
};
QMutex g_heldMutex;
QList<HeldMessage> g_held;
QtMessageHandler g_previousHandler = nullptr;

void HoldMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        // Qt found no display to open: one line instead of its abort.
        QString reason;
        {
            QMutexLocker lock(&g_heldMutex);
            for (const HeldMessage &m : g_held) {
                if (m.category.startsWith("qt.qpa") && m.type == QtWarningMsg) {
                    reason = m.text;
                    break;
                }
            }
        }
        if (reason.isEmpty())
            reason = text.section(u'\n', 0, 0);
        Print(stderr, QStringLiteral("%1: cannot open the display (%2)\n").arg(QLatin1String(kProgram), reason));
        std::_Exit(1);
    }
    QMutexLocker lock(&g_heldMutex);
    HeldMessage m{type, context.line, context.file, context.function, context.category, text};
    g_held.append(m);
}

} // namespace

QString CommandLine::ReleaseSummary()
{
    const FirmwareRelease &release = BuiltInRelease::Get();
    const ReleaseManifest &manifest = release.Manifest();
    const QString none = QStringLiteral("none");
    return QStringLiteral("firmware release: MCU %1, DSP %2, %3%4")
        .arg(manifest.m_szNewMcuVersion.isEmpty() ? none : manifest.m_szNewMcuVersion,
             manifest.m_szNewDspVersion.isEmpty() ? none : manifest.m_szNewDspVersion,
             ReplaceRule(manifest.m_szReplaceSlot),
             release.IsStandIn()
                 ? QStringLiteral("; STAND-IN IMAGES generated for development and tests, not a firmware release")
                 : QString());
}

QString CommandLine::VersionText()
{
    QString text = QStringLiteral("%1 %2\n").arg(QLatin1String(kProgram), QLatin1String(kVersion));
    const FirmwareRelease &release = BuiltInRelease::Get();
    const ReleaseManifest &manifest = release.Manifest();
    text += QStringLiteral("MCU firmware: %1\n")
                .arg(manifest.m_szNewMcuVersion.isEmpty() ? QStringLiteral("none") : manifest.m_szNewMcuVersion);
    text += QStringLiteral("DSP firmware: %1\n")
                .arg(manifest.m_szNewDspVersion.isEmpty() ? QStringLiteral("none") : manifest.m_szNewDspVersion);
    text += QStringLiteral("DSP slot: %1\n").arg(ReplaceRule(manifest.m_szReplaceSlot));
    text += release.ImageLines();
    text += release.IsStandIn()
                ? QStringLiteral("Stand-in images: yes. They are generated for development and tests; this is "
                                 "not a firmware release and no headset runs them.\n")
                : QStringLiteral("Stand-in images: no\n");
    return text;
}

QString CommandLine::HelpText()
{
    return QStringLiteral("Usage: %1 [--version | --help]\n"
                          "Installs the firmware release built into this program on a Talvo QZ7 headset\n"
                          "plugged into USB. Without options it opens its windows.\n"
                          "\n"
                          "  --version   print the version of the utility and of its firmware release\n"
                          "  -h, --help  print this help\n")
        .arg(QLatin1String(kProgram));
}

bool CommandLine::Handle(int argc, char **argv, int *exitCode)
{
    if (argc > 1) {
        const QByteArray arg = argv[1];
        if (argc == 2 && arg == "--version") {
            Print(stdout, VersionText());
            *exitCode = 0;
        } else if (argc == 2 && (arg == "--help" || arg == "-h")) {
            Print(stdout, HelpText());
            *exitCode = 0;
        } else {
            // A known option with more after it: the first extra argument.
            const bool known = arg == "--version" || arg == "--help" || arg == "-h";
            const QByteArray bad = known ? QByteArray(argv[2]) : arg;
            Print(stderr, QStringLiteral("%1: %2 '%3'; try '%1 --help'\n")
                              .arg(QLatin1String(kProgram),
                                   !known && bad.startsWith('-') ? QStringLiteral("unknown option")
                                                                 : QStringLiteral("unexpected argument"),
                                   QString::fromLocal8Bit(bad)));
            *exitCode = 2;
        }
        return false;
    }
    // Qt picks X11 or Wayland from these; a platform named in
    // QT_QPA_PLATFORM (offscreen, vnc...) may need neither.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        Print(stderr, QStringLiteral("%1: no display to show the windows on (DISPLAY and WAYLAND_DISPLAY are "
                                     "unset); start it in a desktop session\n")
                          .arg(QLatin1String(kProgram)));
        *exitCode = 1;
        return false;
    }
    return true;
}

void CommandLine::ArmDisplayFailure()
{
    g_previousHandler = qInstallMessageHandler(HoldMessage);
}

void CommandLine::DisarmDisplayFailure()
{
    qInstallMessageHandler(g_previousHandler);
    QList<HeldMessage> held;
    {
        QMutexLocker lock(&g_heldMutex);
        held.swap(g_held);
    }
    for (const HeldMessage &m : held) {
        const QMessageLogContext context(m.file.isEmpty() ? nullptr : m.file.constData(), m.line,
                                         m.function.isEmpty() ? nullptr : m.function.constData(),
                                         m.category.isEmpty() ? nullptr : m.category.constData());
        qt_message_output(m.type, context, m.text);
    }
}

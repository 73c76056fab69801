/*
 * Answers --version and --help, refuses other arguments, checks that a display can be had, and
 * builds the texts that describe the embedded release. Handle runs before the windowed application
 * is made and sets the exit status whenever it returns false. ArmDisplayFailure then routes Qt's
 * messages into HoldMessage, which shares g_held with DisarmDisplayFailure: the list is replayed
 * once the application is constructed, or searched for a reason when Qt reports a fatal error.
 */
#include "app/CommandLine.h"

#include "headset/BuiltInRelease.h"
#include "resources/Phrase.h"
#include "resources/Translations.h"

#include <QList>
#include <QMutex>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr char kProgram[] = "talvo-firmware-update";
// The macro has to expand to a string literal, since it initialises a char array.
constexpr char kVersion[] = TALVO_UTILITY_VERSION;

// SOURCE in the user's language: the windows' texts are not loaded yet.
QString Tr(const char *source)
{
    // The context has to match the one in the QT_TRANSLATE_NOOP calls, which mark the texts for
    // extraction and yield the source unchanged.
    return Translations::Text("CommandLine", source);
}

void Print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    // Flushed at once because HoldMessage leaves through _Exit, which need not write out buffered
    // streams.
    std::fflush(stream);
}

// The release's rule as READER reads it: the trace in English, a person in
// the user's language.
QString ReplaceRule(const QString &digit, Reader reader)
{
    const auto text = [reader](const char *source) {
        return reader == Reader::Person ? Tr(source) : QString::fromUtf8(source);
    };
    if (digit == u'0')
        return text(QT_TRANSLATE_NOOP("CommandLine", "replace=0 (the DSP slot with the older image)"));
    // The single arg() fills both marks, so "2" gives "replace=2 (DSP slot 2)". An empty or longer
    // string equals none of the digits and ends as "no replace rule".
    if (digit == u'1' || digit == u'2')
        return text(QT_TRANSLATE_NOOP("CommandLine", "replace=%1 (DSP slot %1)")).arg(digit);
    return text(QT_TRANSLATE_NOOP("CommandLine", "no replace rule"));
}

// Messages held back while the display is being opened.
struct HeldMessage
{
    QtMsgType type;
    int line;
    // Copies, because the pointers in a QMessageLogContext are good only during the handler's
    // call.
    QByteArray file, function, category;
    QString text;
};
// Guards g_held: Qt calls the message handler on whichever thread logs.
QMutex g_heldMutex;
QList<HeldMessage> g_held;
QtMessageHandler g_previousHandler = nullptr;

void HoldMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        // Qt found no display to open: one line instead of its abort.
        QString reason;
        {
            // Released before Tr and Print run: a Qt message logged from there would enter this
            // function again, and QMutex is not recursive. The earliest platform warning wins, as
            // the loop stops at the first match.
            QMutexLocker lock(&g_heldMutex);
            for (const HeldMessage &m : g_held) {
                if (m.category.startsWith("qt.qpa") && m.type == QtWarningMsg) {
                    reason = m.text;
                    break;
                }
            }
        }
        // With no platform warning held, the first line of the fatal text serves as the reason.
        if (reason.isEmpty())
            reason = text.section(u'\n', 0, 0);
        Print(stderr,
              Tr(QT_TRANSLATE_NOOP("CommandLine", "%1: cannot open the display (%2)"))
                      .arg(QLatin1String(kProgram), reason) +
                  QLatin1Char('\n'));
        // Returning from a fatal message would let Qt abort. _Exit also skips static destructors
        // and atexit handlers, which should not run with the application half constructed.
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
    // Left untranslated, like the rule read for Reader::Program, because this line goes to the
    // trace.
    const QString none = QStringLiteral("none");
    return QStringLiteral("firmware release: MCU %1, DSP %2, %3%4")
        .arg(manifest.m_szNewMcuVersion.isEmpty() ? none : manifest.m_szNewMcuVersion,
             manifest.m_szNewDspVersion.isEmpty() ? none : manifest.m_szNewDspVersion,
             ReplaceRule(manifest.m_szReplaceSlot, Reader::Program),
             release.IsStandIn()
                 ? QStringLiteral("; STAND-IN IMAGES generated for development and tests, not a firmware release")
                 : QString());
}

QString CommandLine::VersionText()
{
    QString text = QStringLiteral("%1 %2\n").arg(QLatin1String(kProgram), QLatin1String(kVersion));
    const FirmwareRelease &release = BuiltInRelease::Get();
    const ReleaseManifest &manifest = release.Manifest();
    const QString none = Tr(QT_TRANSLATE_NOOP("CommandLine", "none"));
    text += Tr(QT_TRANSLATE_NOOP("CommandLine", "MCU firmware: %1"))
                .arg(manifest.m_szNewMcuVersion.isEmpty() ? none : manifest.m_szNewMcuVersion) +
        QLatin1Char('\n');
    text += Tr(QT_TRANSLATE_NOOP("CommandLine", "DSP firmware: %1"))
                .arg(manifest.m_szNewDspVersion.isEmpty() ? none : manifest.m_szNewDspVersion) +
        QLatin1Char('\n');
    text += Tr(QT_TRANSLATE_NOOP("CommandLine", "DSP slot: %1"))
                .arg(ReplaceRule(manifest.m_szReplaceSlot, Reader::Person)) +
        QLatin1Char('\n');
    text += release.ImageLines();
    text += release.IsStandIn() ? Tr(QT_TRANSLATE_NOOP("CommandLine",
                                                       "Stand-in images: yes. They are generated for development and "
                                                       "tests; this is not a firmware release and no headset runs "
                                                       "them."))
                                : Tr(QT_TRANSLATE_NOOP("CommandLine", "Stand-in images: no"));
    return text + QLatin1Char('\n');
}

QString CommandLine::HelpText()
{
    return Tr(QT_TRANSLATE_NOOP("CommandLine",
                                "Usage: %1 [--version | --help]\n"
                                "Installs the firmware release built into this program on a Talvo QZ7 headset\n"
                                "plugged into USB. Without options it opens its windows.\n"
                                "\n"
                                "  --version   print the version of the utility and of its firmware release\n"
                                "  -h, --help  print this help\n"))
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
            // argv[2] exists here: a known option on its own was handled above, so argc is at
            // least 3. "--version -x" therefore reports '-x' as an unexpected argument, since
            // known is true, while "--foo bar" reports '--foo' as an unknown option.
            const QByteArray bad = known ? QByteArray(argv[2]) : arg;
            Print(stderr,
                  (!known && bad.startsWith('-')
                       ? Tr(QT_TRANSLATE_NOOP("CommandLine", "%1: unknown option '%2'; try '%1 --help'"))
                       : Tr(QT_TRANSLATE_NOOP("CommandLine", "%1: unexpected argument '%2'; try '%1 --help'")))
                          .arg(QLatin1String(kProgram), QString::fromLocal8Bit(bad)) +
                      QLatin1Char('\n'));
            *exitCode = 2;
        }
        return false;
    }
    // Qt picks X11 or Wayland from these; a platform named in
    // QT_QPA_PLATFORM (offscreen, vnc...) may need neither.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        Print(stderr,
              Tr(QT_TRANSLATE_NOOP("CommandLine",
                                   "%1: no display to show the windows on (DISPLAY and "
                                   "WAYLAND_DISPLAY are unset); start it in a desktop session"))
                      .arg(QLatin1String(kProgram)) +
                  QLatin1Char('\n'));
        *exitCode = 1;
        return false;
    }
    return true;
}

void CommandLine::ArmDisplayFailure()
{
    // Pair each call with DisarmDisplayFailure: arming twice in a row would save HoldMessage
    // itself as the handler to go back to.
    g_previousHandler = qInstallMessageHandler(HoldMessage);
}

void CommandLine::DisarmDisplayFailure()
{
    // The old handler goes back first; otherwise the replay below would land in HoldMessage and be
    // held again.
    qInstallMessageHandler(g_previousHandler);
    QList<HeldMessage> held;
    {
        QMutexLocker lock(&g_heldMutex);
        // Taken out under the lock and replayed after it, so the handler that receives the
        // messages runs without the mutex held.
        held.swap(g_held);
    }
    for (const HeldMessage &m : held) {
        // The context only points into m, which outlives the call below. Empty strings turn back
        // into the null pointers Qt uses for unknown fields.
        const QMessageLogContext context(m.file.isEmpty() ? nullptr : m.file.constData(), m.line,
                                         m.function.isEmpty() ? nullptr : m.function.constData(),
                                         m.category.isEmpty() ? nullptr : m.category.constData());
        qt_message_output(m.type, context, m.text);
    }
}

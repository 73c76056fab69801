#include "cli/CliOptions.h"

#include <QRegularExpression>

bool CliOptions::Parse(const QStringList &args, CliOptions *options, QString *error)
{
    *options = CliOptions();
    if (args.isEmpty()) {
        *error = QStringLiteral("no command given");
        return false;
    }
    const QString &command = args.first();
    if (command == QLatin1String("list"))
        options->command = Command::List;
    else if (command == QLatin1String("check"))
        options->command = Command::Check;
    else if (command == QLatin1String("update"))
        options->command = Command::Update;
    else if (command == QLatin1String("history"))
        options->command = Command::History;
    else if (command == QLatin1String("version") || command == QLatin1String("--version"))
        options->command = Command::Version;
    else if (command == QLatin1String("help") || command == QLatin1String("--help") || command == QLatin1String("-h"))
        options->command = Command::Help;
    else {
        *error = QStringLiteral("unknown command \"%1\"").arg(command);
        return false;
    }

    const bool update = options->command == Command::Update;
    const bool history = options->command == Command::History;
    // --NAME VALUE or --NAME=VALUE: true when ARG is the option, with VALUE
    // taken (empty when it is missing).
    int i = 1;
    auto valued = [&](const QString &arg, QLatin1String name, QString *value) {
        if (arg == name) {
            *value = i + 1 < args.size() ? args.at(++i) : QString();
            return true;
        }
        if (arg.startsWith(name + QLatin1Char('='))) {
            *value = arg.mid(name.size() + 1);
            return true;
        }
        return false;
    };
    for (; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        QString value;
        if (arg == QLatin1String("--json") && options->command != Command::Help) {
            options->json = true;
        } else if (history && arg == QLatin1String("--csv")) {
            options->csv = true;
        } else if (update && arg == QLatin1String("--yes")) {
            options->yes = true;
        } else if (update && arg == QLatin1String("--all")) {
            options->all = true;
        } else if ((update || history) && valued(arg, QLatin1String("--serial"), &value)) {
            // An option where the number should be is a forgotten number,
            // not a serial number.
            if (value.isEmpty() || value.startsWith(QLatin1Char('-'))) {
                *error = QStringLiteral("--serial needs a serial number");
                return false;
            }
            if (!options->serial.isEmpty()) {
                *error = update ? QStringLiteral("--serial names one headset: give it once (or use --all)")
                                : QStringLiteral("--serial names one headset: give it once");
                return false;
            }
            options->serial = value;
        } else if (history && valued(arg, QLatin1String("--since"), &value)) {
            if (value.isEmpty() || value.startsWith(QLatin1Char('-'))) {
                *error = QStringLiteral("--since needs a date (YYYY-MM-DD)");
                return false;
            }
            if (options->since.isValid()) {
                *error = QStringLiteral("--since names one date: give it once");
                return false;
            }
            options->since = ParseSince(value);
            if (!options->since.isValid()) {
                *error = QStringLiteral("\"%1\" is not a date: give --since YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS][Z]")
                             .arg(value);
                return false;
            }
        } else {
            *error = QStringLiteral("\"%1\" is not an option of %2").arg(arg, command);
            return false;
        }
    }
    if (options->all && !options->serial.isEmpty()) {
        *error = QStringLiteral("--serial and --all exclude each other");
        return false;
    }
    if (options->json && options->csv) {
        *error = QStringLiteral("--json and --csv exclude each other");
        return false;
    }
    return true;
}

QString CliOptions::Usage()
{
    return QStringLiteral(
        "Usage: talvo-qz7 COMMAND [OPTIONS]\n"
        "Reads and updates the firmware of Talvo QZ7 headsets attached over USB.\n"
        "\n"
        "Commands:\n"
        "  list [--json]         every attached headset: node, model, serial, MCU version,\n"
        "                        both DSP slots and what is due\n"
        "  check [--json]        whether an update is due (see the exit status)\n"
        "  update [--serial S | --all] [--yes] [--json]\n"
        "                        installs the release on headset S, on every attached\n"
        "                        headset (in parallel), or on the only one attached;\n"
        "                        asks first unless --yes (required when standard input\n"
        "                        is not a terminal)\n"
        "  history [--serial S] [--since DATE] [--json | --csv]\n"
        "                        the updates on record on this computer, newest first:\n"
        "                        of headset S only, begun on or after DATE\n"
        "                        (YYYY-MM-DD, UTC)\n"
        "  version [--json]      this tool's version and the release it carries\n"
        "  help                  this text\n"
        "\n"
        "Exit status:\n"
        "  0    done; check: every headset is up to date\n"
        "  1    a headset could not be read, or an update failed; history: the\n"
        "       update history could not be read\n"
        "  2    the command line is wrong, or an update was refused\n"
        "  3    no headset is attached (or none with the serial number given)\n"
        "  10   check: an update is due on at least one headset\n"
        "  130  update: stopped by a second Ctrl-C\n");
}

QDateTime CliOptions::ParseSince(const QString &text)
{
    static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression dateTime(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[T ]\\d{2}:\\d{2}(:\\d{2}(\\.\\d{1,3})?)?(Z|[+-]\\d{2}:\\d{2})?$"));
    if (date.match(text).hasMatch()) {
        const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        return day.isValid() ? QDateTime(day, QTime(0, 0), Qt::UTC) : QDateTime();
    }
    if (!dateTime.match(text).hasMatch())
        return QDateTime();
    QString iso = text;
    iso[10] = QLatin1Char('T');
    QDateTime time = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!time.isValid())
        return QDateTime();
    // Without an offset, the time is UTC, like the history's.
    if (time.timeSpec() == Qt::LocalTime)
        time = QDateTime(time.date(), time.time(), Qt::UTC);
    return time.toUTC();
}

#include "cli/CliOptions.h"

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
    else if (command == QLatin1String("version") || command == QLatin1String("--version"))
        options->command = Command::Version;
    else if (command == QLatin1String("help") || command == QLatin1String("--help") || command == QLatin1String("-h"))
        options->command = Command::Help;
    else {
        *error = QStringLiteral("unknown command \"%1\"").arg(command);
        return false;
    }

    const bool update = options->command == Command::Update;
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--json") && options->command != Command::Help) {
            options->json = true;
        } else if (update && arg == QLatin1String("--yes")) {
            options->yes = true;
        } else if (update && arg == QLatin1String("--all")) {
            options->all = true;
        } else if (update && (arg == QLatin1String("--serial") || arg.startsWith(QLatin1String("--serial=")))) {
            QString value;
            if (arg == QLatin1String("--serial")) {
                if (i + 1 >= args.size()) {
                    *error = QStringLiteral("--serial needs a serial number");
                    return false;
                }
                value = args.at(++i);
            } else {
                value = arg.mid(int(qstrlen("--serial=")));
            }
            // An option where the number should be is a forgotten number,
            // not a serial number.
            if (value.isEmpty() || value.startsWith(QLatin1Char('-'))) {
                *error = QStringLiteral("--serial needs a serial number");
                return false;
            }
            if (!options->serial.isEmpty()) {
                *error = QStringLiteral("--serial names one headset: give it once (or use --all)");
                return false;
            }
            options->serial = value;
        } else {
            *error = QStringLiteral("\"%1\" is not an option of %2").arg(arg, command);
            return false;
        }
    }
    if (options->all && !options->serial.isEmpty()) {
        *error = QStringLiteral("--serial and --all exclude each other");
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
        "  version [--json]      this tool's version and the release it carries\n"
        "  help                  this text\n"
        "\n"
        "Exit status:\n"
        "  0    done; check: every headset is up to date\n"
        "  1    a headset could not be read, or an update failed\n"
        "  2    the command line is wrong, or an update was refused\n"
        "  3    no headset is attached (or none with the serial number given)\n"
        "  10   check: an update is due on at least one headset\n"
        "  130  update: stopped by a second Ctrl-C\n");
}

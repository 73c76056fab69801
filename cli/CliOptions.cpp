/*
 * Turns the argument list into a CliOptions and supplies the texts that go with it: error
 * messages, usage pages and the names of the commands. Parse settles the command first, then lets
 * a help request cut everything else short, then reads the options left to right, and last rejects
 * pairs that exclude each other. It stops at the first mistake, for which UsageError builds the
 * two lines to show. One table links command words to enum values in both directions, and one
 * edit-distance function serves the "did you mean" hints for commands and options alike.
 */
#include "cli/CliOptions.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace {

struct Named
{
    const char *name;
    CliOptions::Command command;
};
// Read both ways: CommandNamed goes from word to value, CommandName from value to word. A command
// left out of this table cannot be typed, and its name comes back empty in the usage hint. The
// order matters a little, since the earlier entry wins when two are equally near to a misspelt
// word.
const Named kCommands[] = {
    {"list", CliOptions::Command::List},       {"check", CliOptions::Command::Check},
    {"update", CliOptions::Command::Update},   {"history", CliOptions::Command::History},
    {"version", CliOptions::Command::Version}, {"help", CliOptions::Command::Help},
};

// Letters to add, drop or change to make A into B.
int Distance(const QString &a, const QString &b)
{
    // A single row of the edit-distance table is enough. It starts as the cost of building the
    // first j letters of B from nothing, which is j additions, so an empty A yields the length of
    // B.
    std::vector<int> row(b.size() + 1);
    for (int j = 0; j <= b.size(); ++j)
        row[j] = j;
    // After round i, row[j] is the cost of turning the first i letters of A into the first j
    // letters of B. Swapped letters count as two changes: "lsit" is 2 from "list", while "chek" is
    // 1 from "check".
    for (int i = 1; i <= a.size(); ++i) {
        // Holds the previous round's value at j - 1, which row no longer has once that cell is
        // overwritten. The first column is i, for dropping all i letters.
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            // Saved before the cell is overwritten, because the next column needs it as its
            // diagonal. In the minimum below, row[j] is still the old round (drop a letter), row[j
            // - 1] already the new one (add a letter), and the diagonal costs nothing when the
            // letters agree.
            const int above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The command WORD names; otherwise false with WHY: the word is no command,
// and the one it is nearest to, if one is near.
bool CommandNamed(const QString &word, CliOptions::Command *command, QString *why)
{
    // The match is exact and minds case, so "List" is refused here; the hint below then compares
    // in lower case and offers "list" at distance 0. On failure COMMAND is left untouched, and on
    // success WHY is, which Parse relies on to tell its two help errors apart.
    for (const Named &c : kCommands) {
        if (word == QLatin1String(c.name)) {
            *command = c.command;
            return true;
        }
    }
    if (word == QLatin1String("--version")) {
        *command = CliOptions::Command::Version;
        return true;
    }
    if (word == QLatin1String("--help") || word == QLatin1String("-h")) {
        *command = CliOptions::Command::Help;
        return true;
    }
    *why = QCoreApplication::translate("CliOptions", "unknown command \"%1\"").arg(word);
    const QString lower = word.toLower();
    const Named *nearest = nullptr;
    int best = 3; // a slip of two letters at the most, in a word of four or more
    for (const Named &c : kCommands) {
        const int d = Distance(lower, QLatin1String(c.name));
        // Words of one or two letters get no hint, as they lie within two edits of too much: "ls"
        // is 2 from "list" and would otherwise be matched. The strict comparison keeps the first
        // of equally near commands.
        if (d < best && lower.size() >= 3) {
            best = d;
            nearest = &c;
        }
    }
    if (nearest)
        *why += QLatin1Char(' ') +
                QCoreApplication::translate("CliOptions", "(did you mean \"%1\"?)").arg(QLatin1String(nearest->name));
    return false;
}

// The options COMMAND takes (besides -h and --help), as they are spelt.
QStringList OptionsOf(CliOptions::Command command)
{
    // Feeds the hints only; what is accepted is decided by the branches in Parse, so a new option
    // has to be entered in both places. The short form -y is accepted there but not listed here,
    // so it is not suggested.
    switch (command) {
    case CliOptions::Command::List:
    case CliOptions::Command::Check:
        return {QStringLiteral("--serial"), QStringLiteral("--json"), QStringLiteral("--verbose")};
    case CliOptions::Command::Version: return {QStringLiteral("--json")};
    case CliOptions::Command::Update:
        return {QStringLiteral("--serial"), QStringLiteral("--all"), QStringLiteral("--yes"),
                QStringLiteral("--assume-yes"), QStringLiteral("--json"), QStringLiteral("--verbose")};
    case CliOptions::Command::History:
        return {QStringLiteral("--serial"), QStringLiteral("--since"), QStringLiteral("--json"), QStringLiteral("--csv"),
                QStringLiteral("--verbose")};
    case CliOptions::Command::Help: break;
    }
    return {};
}

// " (did you mean --json?)" when ARG, or its name before an "=", is a slip
// of a letter or two from an option of COMMAND; otherwise empty.
QString NearestOption(CliOptions::Command command, const QString &arg)
{
    // A stray word without a dash is not taken for a misspelt option and gets no hint.
    if (!arg.startsWith(QLatin1Char('-')))
        return QString();
    // Only the part before "=" is compared, so the length of a value does not spoil the match:
    // "--jsno=1" is measured as "--jsno", 2 edits from "--json".
    const QString name = arg.section(QLatin1Char('='), 0, 0).toLower();
    QString nearest;
    // One more than the largest distance accepted, since the test below is strict. If nothing
    // comes under 3, nearest stays empty and so does the result.
    int best = 3;
    for (const QString &option : OptionsOf(command) + QStringList{QStringLiteral("--help")}) {
        const int d = Distance(name, option);
        if (d < best) {
            best = d;
            nearest = option;
        }
    }
    return nearest.isEmpty() ? QString()
                             : QLatin1Char(' ') + QCoreApplication::translate("CliOptions", "(did you mean %1?)").arg(nearest);
}

} // namespace

QString CliOptions::CommandName(Command command)
{
    for (const Named &c : kCommands) {
        if (c.command == command)
            return QLatin1String(c.name);
    }
    return QString();
}

QString CliOptions::UsageError(const CliOptions &options, const QString &error)
{
    // For Help itself the hint names the general page, because "help --help" is not a form Parse
    // accepts. Otherwise it leads to the usage of the command being parsed.
    const QString help = options.command == Command::Help
                             ? QStringLiteral("talvo-qz7 --help")
                             : QStringLiteral("talvo-qz7 %1 --help").arg(CommandName(options.command));
    return QStringLiteral("talvo-qz7: %1\n").arg(error) + tr("Try '%1' for more information.").arg(help) +
           QLatin1Char('\n');
}

// On false, ERROR holds one sentence without a line end and OPTIONS may be half filled; its
// command is still good for UsageError to choose the right hint. On true, ERROR is not written.
bool CliOptions::Parse(const QStringList &args, CliOptions *options, QString *error)
{
    *options = CliOptions();
    if (args.isEmpty()) {
        *error = tr("no command given");
        return false;
    }
    const QString &command = args.first();
    QString unknown;
    // The first argument has to be the command, so options cannot come before it. The spellings
    // --help, -h and --version count as commands in this position.
    if (!CommandNamed(command, &options->command, &unknown)) {
        *error = unknown;
        return false;
    }
    // help COMMAND, and -h or --help anywhere after a command: that
    // command's usage, whatever else the line holds.
    if (options->command == Command::Help) {
        if (args.size() > 2) {
            *error = tr("help takes one command at most");
            return false;
        }
        // Two failures share this branch. For "help foo" the look-up fails and has filled unknown,
        // so that text is reported. For "help help" the look-up succeeds with Help as its topic
        // and unknown stays empty, which selects the other message.
        if (args.size() == 2 && (!CommandNamed(args.at(1), &options->helpTopic, &unknown) ||
                                 options->helpTopic == Command::Help)) {
            *error = options->helpTopic == Command::Help && unknown.isEmpty()
                         ? tr("help takes a command, not \"%1\"").arg(args.at(1))
                         : unknown;
            return false;
        }
        return true;
    }
    // This pass runs before any option is checked, so "update --bogus --help" shows the usage of
    // update instead of an error. Whole arguments are compared, so "--serial=-h" is not a help
    // request, but "--serial -h" is.
    for (int k = 1; k < args.size(); ++k) {
        if (args.at(k) == QLatin1String("-h") || args.at(k) == QLatin1String("--help")) {
            options->helpTopic = options->command;
            options->command = Command::Help;
            return true;
        }
    }

    // These three gate the options below. None is true for version, which leaves it with --json
    // alone.
    const bool update = options->command == Command::Update;
    const bool history = options->command == Command::History;
    const bool reading = options->command == Command::List || options->command == Command::Check;
    // --NAME VALUE or --NAME=VALUE: true when ARG is the option, with VALUE
    // taken (empty when it is missing). A separate VALUE that looks like an
    // option is a forgotten value, not a value; one joined by "=" is taken
    // as it stands, whatever it begins with (a serial number "-x").
    int i = 1;
    // Captures i by reference and moves it past a separate value, so the loop does not read that
    // value as an option: in "update --serial 42 --json", i goes from 1 to 2 here and the loop
    // continues at 3. Both a missing value and "--serial=" come back as true with an empty VALUE,
    // which the callers turn into an error.
    auto valued = [&](const QString &arg, QLatin1String name, QString *value) {
        if (arg == name) {
            *value = i + 1 < args.size() ? args.at(++i) : QString();
            if (value->startsWith(QLatin1Char('-')))
                value->clear();
            return true;
        }
        if (arg.startsWith(name + QLatin1Char('='))) {
            *value = arg.mid(name.size() + 1);
            return true;
        }
        return false;
    };
    // An option known to another command fails its gate and falls through to the last branch,
    // where it is reported as no option of this one. The gate stands before valued in each
    // condition, so an option that is refused does not use up the argument after it.
    for (; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        QString value;
        if (arg == QLatin1String("--json") && options->command != Command::Help) {
            options->json = true;
        } else if (arg == QLatin1String("--verbose") && options->command != Command::Version) {
            options->verbose = true;
        } else if (history && arg == QLatin1String("--csv")) {
            options->csv = true;
        } else if (update && (arg == QLatin1String("--yes") || arg == QLatin1String("-y") ||
                              arg == QLatin1String("--assume-yes"))) {
            options->yes = true;
        } else if (update && arg == QLatin1String("--all")) {
            options->all = true;
        } else if ((update || history || reading) && valued(arg, QLatin1String("--serial"), &value)) {
            if (value.isEmpty()) {
                *error = tr("--serial needs a serial number");
                return false;
            }
            // list and check gather several serial numbers, in the order given and with repeats
            // dropped. The other commands take a single one.
            if (reading) {
                if (!options->serials.contains(value))
                    options->serials.append(value);
                continue;
            }
            // A non-empty serial means the option was given before, which holds because empty
            // values were refused above. Even the same number twice is an error.
            if (!options->serial.isEmpty()) {
                *error = update ? tr("--serial names one headset: give it once (or use --all)")
                                : tr("--serial names one headset: give it once");
                return false;
            }
            options->serial = value;
        } else if (history && valued(arg, QLatin1String("--since"), &value)) {
            if (value.isEmpty()) {
                *error = tr("--since needs a date (YYYY-MM-DD)");
                return false;
            }
            // A valid since marks the option as already given, as ParseSince yields an invalid
            // time for text it rejects and Parse stops there.
            if (options->since.isValid()) {
                *error = tr("--since names one date: give it once");
                return false;
            }
            options->since = ParseSince(value);
            if (!options->since.isValid()) {
                *error = tr("\"%1\" is not a date: give --since YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS][Z]")
                             .arg(value);
                return false;
            }
        } else {
            *error = tr("\"%1\" is not an option of %2").arg(arg, command) +
                     NearestOption(options->command, arg);
            return false;
        }
    }
    // The conflicts are tested after the loop so that the order of the options makes no
    // difference.
    if (options->all && !options->serial.isEmpty()) {
        *error = tr("--serial and --all exclude each other");
        return false;
    }
    if (options->json && options->csv) {
        *error = tr("--json and --csv exclude each other");
        return false;
    }
    return true;
}

QString CliOptions::Usage(Command topic)
{
    // Each page is one string for translation, and Qt looks it up by its exact English text, so
    // any edit here loses the translation until the catalogue follows. Options and exit statuses
    // also appear in the general page at the end and have to be changed in both.
    switch (topic) {
    case Command::List:
        return tr(
            "Usage: talvo-qz7 list [--serial S]... [--json] [--verbose]\n"
            "Every attached headset, by USB port: port, node, model, serial number, MCU\n"
            "version, both DSP slots and what an update would install; then each headset\n"
            "an update left unfinished that is not attached.\n"
            "\n"
            "  --serial S  only the headset with serial number S (as often as needed),\n"
            "              as soon as it has answered; when one is not found, also\n"
            "              the headsets that could not be read\n"
            "  --json      one JSON object instead of the table\n"
            "  --verbose   the diagnostic trace on standard error\n"
            "\n"
            "Exit status: 0 every headset was read, 1 a headset could not be read,\n"
            "3 no headset is attached (with --serial: none with a serial number given).\n");
    case Command::Check:
        return tr(
            "Usage: talvo-qz7 check [--serial S]... [--json] [--verbose]\n"
            "Whether an update is due on an attached headset, or on one an update left\n"
            "unfinished; the table of list too, and a count of the headsets due, up to\n"
            "date, unreadable, busy and left unfinished.\n"
            "\n"
            "  --serial S  only the headset with serial number S, as list takes it\n"
            "  --json      one JSON object, with \"status\" and \"counts\"\n"
            "  --verbose   the diagnostic trace on standard error\n"
            "\n"
            "Exit status, in this order: 10 an update is due on a headset, or one not\n"
            "attached was left unfinished, whatever the others; 3 no headset is attached\n"
            "(with --serial: none with a serial number given); 1 a headset could not be\n"
            "read or is busy; 0 every attached headset is up to date.\n");
    case Command::Update:
        return tr(
            "Usage: talvo-qz7 update [--serial S | --all] [--yes] [--json] [--verbose]\n"
            "Installs the release this tool carries where it is newer: on headset S, on\n"
            "every attached headset (in parallel), or on the only one attached.\n"
            "\n"
            "  --serial S                  the headset with serial number S only\n"
            "  --all                       every attached headset\n"
            "  -y, --yes, --assume-yes     install without asking (required when\n"
            "                              standard input is not a terminal)\n"
            "  --json                      JSON lines: progress, each result, a summary\n"
            "  --verbose                   the diagnostic trace on standard error\n"
            "\n"
            "Exit status: 0 installed or up to date, 1 an update failed, 2 refused,\n"
            "3 no headset (or none with serial S), 4 the question was not answered yes,\n"
            "130 stopped by a second Ctrl-C, 143 stopped by SIGTERM.\n");
    case Command::History:
        return tr(
            "Usage: talvo-qz7 history [--serial S] [--since DATE] [--json | --csv] [--verbose]\n"
            "The updates on record on this computer, newest first.\n"
            "\n"
            "  --serial S     of headset S only\n"
            "  --since DATE   begun on or after DATE (YYYY-MM-DD, UTC, or an ISO time)\n"
            "  --json         one JSON object\n"
            "  --csv          comma-separated values with a header row\n"
            "  --verbose      the diagnostic trace on standard error\n"
            "\n"
            "Exit status: 0 done, 1 the update history could not be read.\n");
    case Command::Version:
        return tr(
            "Usage: talvo-qz7 version [--json]\n"
            "This tool's version and the release it carries.\n"
            "\n"
            "  --json   one JSON object\n");
    // Help has no page of its own and leaves the switch for the general text.
    case Command::Help:
        break;
    }
    return tr(
        "Usage: talvo-qz7 COMMAND [OPTIONS]\n"
        "Reads and updates the firmware of Talvo QZ7 headsets attached over USB.\n"
        "\n"
        "Commands:\n"
        "  list [--serial S]... [--json]\n"
        "                        every attached headset, by USB port: port, node, model,\n"
        "                        serial, MCU version, both DSP slots and what is due;\n"
        "                        or only the headsets S\n"
        "  check [--serial S]... [--json]\n"
        "                        whether an update is due (see the exit status)\n"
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
        "  help [COMMAND]        this text, or the usage of COMMAND (also COMMAND --help)\n"
        "\n"
        "--verbose (list, check, update, history) writes the diagnostic trace to\n"
        "standard error.\n"
        "\n"
        "Exit status:\n"
        "  0    done; check: every attached headset is up to date\n"
        "  1    a headset could not be read, or an update failed; history: the\n"
        "       update history could not be read\n"
        "  2    the command line is wrong, or an update was refused\n"
        "  3    no headset is attached (or none with the serial number given)\n"
        "  4    update: the question was not answered yes; nothing was installed\n"
        "  10   check: an update is due on at least one headset, or one not attached\n"
        "       was left unfinished, whatever the others\n"
        "  130  update: stopped by a second Ctrl-C\n"
        "  143  update: stopped by SIGTERM\n");
}

QDateTime CliOptions::ParseSince(const QString &text)
{
    // The patterns check only the shape of the text, and are compiled once. Whether the day or
    // time exists is found out by the conversions afterwards.
    static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression dateTime(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[T ]\\d{2}:\\d{2}(:\\d{2}(\\.\\d{1,3})?)?(Z|[+-]\\d{2}:\\d{2})?$"));
    if (date.match(text).hasMatch()) {
        const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        // A bare date means its first moment in UTC. "2024-02-30" has the right shape but is no
        // real day, so it yields an invalid time, which Parse reports.
        return day.isValid() ? QDateTime(day, QTime(0, 0), Qt::UTC) : QDateTime();
    }
    if (!dateTime.match(text).hasMatch())
        return QDateTime();
    QString iso = text;
    // The pattern guarantees that position 10 is the separator, "T" or a space. Writing "T" there
    // gives both spellings the one ISO form, so "2024-05-01 12:30" reads like "2024-05-01T12:30".
    iso[10] = QLatin1Char('T');
    QDateTime time = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!time.isValid())
        return QDateTime();
    // Without an offset, the time is UTC, like the history's.
    if (time.timeSpec() == Qt::LocalTime)
        time = QDateTime(time.date(), time.time(), Qt::UTC);
    // A time with an offset is converted here: "2024-05-01T12:30+02:00" becomes 10:30 UTC. One
    // without was relabelled as UTC just above with its digits kept; converting it from local time
    // instead would make the result depend on the computer's time zone.
    return time.toUTC();
}

// The command line of talvo-qz7 as a table: every command with the options
// it takes, and the command lines it refuses, with the reason it gives.
#include "cli/CliOptions.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using Command = CliOptions::Command;

// Turns a table row's words into the list that Parse takes. The program name is not part of it, so
// the first word stands where the command is expected: {"list", "--json"} becomes a list of two.
// An empty row gives an empty list ("no command given"), while a row holding "" gives a list with
// one empty word, which is refused as an unknown command instead.
QStringList Args(std::vector<const char *> words)
{
    QStringList args;
    for (const char *word : words)
        args << QString::fromUtf8(word);
    return args;
}

// Lets the tests compare and print commands as words, so a failure reads "list" against "check".
// Every Command needs its own case here: two values without one would both come out as "?" and
// compare equal. With no default label, compilers that warn about unhandled enumerators can point
// at a missing case.
const char *Name(Command command)
{
    switch (command) {
    case Command::Help: return "help";
    case Command::List: return "list";
    case Command::Check: return "check";
    case Command::Update: return "update";
    case Command::History: return "history";
    case Command::Version: return "version";
    }
    // Reached only by a value that no case names; it also gives the function a result on every
    // path.
    return "?";
}

// One accepted command line and all that Parse should make of it. Most rows fill the members by
// position, so a new member belongs at the end, or the values in those rows shift. What a row
// leaves out keeps its default and is still compared: {"list", "--json"} also expects yes, all and
// csv false and no serial number.
struct Accepted
{
    // The pointers refer to string literals, which live as long as the program, so copies of a row
    // stay valid.
    std::vector<const char *> args;
    Command command;
    bool json = false, yes = false, all = false;
    const char *serial = "";
    // Sits behind serial, so a positional row must fill the places before it: history --csv is
    // written false, false, false, "", true.
    bool csv = false;
    const char *since = ""; // UTC, ISO 8601 with milliseconds; "": not given
    // Compared on every row, so a line that asks for no command's usage has to end with Help as
    // its topic.
    Command topic = Command::Help; // help: the command whose usage is asked for
    bool verbose = false;
    // Order counts: --serial S1 --serial=S2 --serial S1 is expected as "S1,S2", each number at its
    // first appearance. For update and history the number goes into serial, and this stays empty.
    const char *serials = ""; // list and check: each serial number once, joined by ","
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Accepted. Without it a failing row would be shown as raw bytes; with it the command line
// itself is printed, which matters because the test names only carry a row number.
void PrintTo(const Accepted &c, std::ostream *os)
{
    for (const char *word : c.args)
        *os << word << ' ';
}

// Holds no state of its own; it ties the test body to the table below and hands each row over
// through GetParam.
class AcceptedLines : public ::testing::TestWithParam<Accepted>
{
};

// Runs once per row: fills the options with stale values, parses the row's words over them, then
// compares each expected member. Because even the options a row doesn't mention are compared, a
// value that Parse fails to reset shows up as a failure.
TEST_P(AcceptedLines, GiveTheCommandAndItsOptions)
{
    const Accepted &c = GetParam();
    // Filled in from an earlier command line: nothing of it may survive.
    CliOptions options;
    options.command = Command::Update;
    // These are the opposite of the row defaults. For {"list"} all three must come back false, so
    // a flag that is only ever switched on would be caught.
    options.json = options.yes = options.all = true;
    options.serial = QStringLiteral("LEFT-OVER");
    options.serials = QStringList{QStringLiteral("LEFT-OVER")};
    options.csv = true;
    // Any valid moment will do: rows without --since expect an empty text, which the comparison
    // below yields only for an invalid QDateTime.
    options.since = QDateTime::currentDateTimeUtc();
    options.verbose = true;
    QString error;

    // Stops the row here if it is refused, since the comparisons below would say nothing useful
    // then; the reason Parse gave is printed with the failure.
    ASSERT_TRUE(CliOptions::Parse(Args(c.args), &options, &error)) << error.toStdString();
    // Compares the characters, not the pointers, of the two names.
    EXPECT_STREQ(Name(options.command), Name(c.command));
    EXPECT_EQ(options.json, c.json);
    EXPECT_EQ(options.yes, c.yes);
    EXPECT_EQ(options.all, c.all);
    EXPECT_EQ(options.serial.toStdString(), c.serial);
    EXPECT_EQ(options.csv, c.csv);
    // The format writes milliseconds and, for a UTC time, a final Z, so the row checks the time
    // zone as well as the moment. 2026-03-01T01:30:00+02:00 is two hours ahead of UTC and must
    // arrive as 2026-02-28T23:30:00.000Z, on the day before.
    EXPECT_EQ(options.since.isValid() ? options.since.toString(Qt::ISODateWithMs).toStdString() : "", c.since);
    // For update --help the command is Help and the topic Update; both must be right for the
    // proper usage to be shown.
    EXPECT_STREQ(Name(options.helpTopic), Name(c.topic));
    EXPECT_EQ(options.verbose, c.verbose);
    EXPECT_EQ(options.serials.join(QLatin1Char(',')).toStdString(), c.serials);
}

// Rows are named by their index from zero, as in
// CliOptions/AcceptedLines.GiveTheCommandAndItsOptions/line0, so inserting a row renumbers those
// after it. The words themselves could not serve as names, because GoogleTest doesn't allow
// characters such as dashes there. The last rows name their members to reach verbose without
// filling every place before it; such names must follow the order of declaration.
INSTANTIATE_TEST_SUITE_P(
    CliOptions, AcceptedLines,
    ::testing::Values(
        Accepted{{"list"}, Command::List},
        Accepted{{"list", "--json"}, Command::List, true},
        Accepted{{"check"}, Command::Check},
        Accepted{{"check", "--json"}, Command::Check, true},
        // list and check read the headsets named, as many as are given.
        Accepted{{"list", "--serial", "S1", "--serial=S2", "--serial", "S1"}, Command::List, false, false, false, "",
                 false, "", Command::Help, false, "S1,S2"},
        Accepted{{"check", "--json", "--serial", "S1"}, Command::Check, true, false, false, "", false, "",
                 Command::Help, false, "S1"},
        Accepted{{"version"}, Command::Version},
        Accepted{{"version", "--json"}, Command::Version, true},
        Accepted{{"--version"}, Command::Version},
        Accepted{{"help"}, Command::Help},
        Accepted{{"--help"}, Command::Help},
        Accepted{{"-h"}, Command::Help},
        // The usage of one command: help COMMAND, or -h or --help anywhere
        // after it, whatever else the line holds.
        Accepted{{"help", "update"}, Command::Help, false, false, false, "", false, "", Command::Update},
        Accepted{{"--help", "list"}, Command::Help, false, false, false, "", false, "", Command::List},
        Accepted{{"help", "--version"}, Command::Help, false, false, false, "", false, "", Command::Version},
        Accepted{{"update", "--help"}, Command::Help, false, false, false, "", false, "", Command::Update},
        Accepted{{"list", "-h"}, Command::Help, false, false, false, "", false, "", Command::List},
        Accepted{{"update", "--serial", "S1", "--force", "-h"}, Command::Help, false, false, false, "", false, "",
                 Command::Update},
        Accepted{{"history", "--since", "yesterday", "--help"}, Command::Help, false, false, false, "", false, "",
                 Command::History},
        // -y and --assume-yes, as other tools spell --yes.
        Accepted{{"update", "-y"}, Command::Update, false, true},
        Accepted{{"update", "--all", "--assume-yes"}, Command::Update, false, true, true},
        // update: the only headset, every headset, or the one named.
        Accepted{{"update"}, Command::Update},
        Accepted{{"update", "--yes"}, Command::Update, false, true},
        Accepted{{"update", "--all"}, Command::Update, false, false, true},
        Accepted{{"update", "--json"}, Command::Update, true},
        Accepted{{"update", "--serial", "QZ7-0042"}, Command::Update, false, false, false, "QZ7-0042"},
        Accepted{{"update", "--serial=QZ7-0042"}, Command::Update, false, false, false, "QZ7-0042"},
        // The value is taken whole: an "=" inside it belongs to it.
        Accepted{{"update", "--serial=A=B"}, Command::Update, false, false, false, "A=B"},
        // Joined by "=", a serial number that begins like an option is a
        // serial number (as the collection passes them), not an option.
        Accepted{{"update", "--serial=-x", "--yes"}, Command::Update, false, true, false, "-x"},
        Accepted{{"update", "--serial=--help"}, Command::Update, false, false, false, "--help"},
        Accepted{{"history", "--serial=-h"}, Command::History, false, false, false, "-h"},
        Accepted{{"update", "--all", "--yes", "--json"}, Command::Update, true, true, true},
        Accepted{{"update", "--json", "--yes", "--serial", "S1"}, Command::Update, true, true, false, "S1"},
        Accepted{{"update", "--serial", "S1", "--yes"}, Command::Update, false, true, false, "S1"},
        // history: every record, or those of one headset, since a day or a
        // moment (UTC unless it names its offset), as text, JSON or CSV.
        Accepted{{"history"}, Command::History},
        Accepted{{"history", "--json"}, Command::History, true},
        Accepted{{"history", "--csv"}, Command::History, false, false, false, "", true},
        Accepted{{"history", "--serial", "QZ7-0042"}, Command::History, false, false, false, "QZ7-0042"},
        Accepted{{"history", "--serial=A,\"B\""}, Command::History, false, false, false, "A,\"B\""},
        Accepted{{"history", "--since", "2026-03-01"}, Command::History, false, false, false, "", false,
                 "2026-03-01T00:00:00.000Z"},
        Accepted{{"history", "--since=2024-02-29"}, Command::History, false, false, false, "", false,
                 "2024-02-29T00:00:00.000Z"},
        Accepted{{"history", "--since", "2026-03-01T14:30"}, Command::History, false, false, false, "", false,
                 "2026-03-01T14:30:00.000Z"},
        Accepted{{"history", "--since", "2026-03-01 14:30:15"}, Command::History, false, false, false, "", false,
                 "2026-03-01T14:30:15.000Z"},
        Accepted{{"history", "--since", "2026-03-01T14:30:15.250Z"}, Command::History, false, false, false, "",
                 false, "2026-03-01T14:30:15.250Z"},
        Accepted{{"history", "--since", "2026-03-01T01:30:00+02:00"}, Command::History, false, false, false, "",
                 false, "2026-02-28T23:30:00.000Z"},
        Accepted{{"history", "--csv", "--since", "2026-01-01", "--serial", "S1"}, Command::History, false, false,
                 false, "S1", true, "2026-01-01T00:00:00.000Z"},
        // --verbose: the trace, for every command that reads a headset or the history.
        Accepted{.args = {"list", "--verbose"}, .command = Command::List, .verbose = true},
        Accepted{.args = {"check", "--verbose", "--json"}, .command = Command::Check, .json = true, .verbose = true},
        Accepted{.args = {"update", "--verbose", "--all"}, .command = Command::Update, .all = true, .verbose = true},
        Accepted{.args = {"history", "--csv", "--verbose"}, .command = Command::History, .csv = true, .verbose = true}),
    [](const ::testing::TestParamInfo<Accepted> &info) { return "line" + std::to_string(info.index); });

// One refused command line and its message. What the options hold after a refusal is not part of
// the row.
struct Refused
{
    std::vector<const char *> args;
    // Compared for equality, so rewording a message means changing its rows too. The program name
    // and the pointer to the help are not in it; UsageError adds those.
    const char *error; // the reason given, whole
};

// Chosen over the other overload by the row type. The row without words prints nothing.
void PrintTo(const Refused &c, std::ostream *os)
{
    for (const char *word : c.args)
        *os << word << ' ';
}

// A fixture of its own, because a parameterized fixture is bound to one row type.
class RefusedLines : public ::testing::TestWithParam<Refused>
{
};

TEST_P(RefusedLines, SayWhy)
{
    const Refused &c = GetParam();
    CliOptions options;
    QString error;

    // Does not stop the test: if the line is accepted by mistake, the comparison of the message
    // still runs and shows what was in it.
    EXPECT_FALSE(CliOptions::Parse(Args(c.args), &options, &error));
    EXPECT_EQ(error.toStdString(), c.error);
}

// Neighbouring rows mark the limits of a rule. "updat" is close enough to suggest update, "up" is
// not; --cvs gets a suggestion under history, while list just refuses --csv, which it doesn't
// have. A repeated --serial mentions --all only for update, the command that takes it. 2026-02-30
// has the right shape but no such day exists, and the offset +0200 is refused where +02:00 is
// accepted.
INSTANTIATE_TEST_SUITE_P(
    CliOptions, RefusedLines,
    ::testing::Values(
        Refused{{}, "no command given"},
        Refused{{"install"}, "unknown command \"install\""},
        // A slip of a letter or two names the command meant.
        Refused{{"LIST"}, "unknown command \"LIST\" (did you mean \"list\"?)"},
        Refused{{"updat"}, "unknown command \"updat\" (did you mean \"update\"?)"},
        Refused{{"histroy"}, "unknown command \"histroy\" (did you mean \"history\"?)"},
        Refused{{"chekc"}, "unknown command \"chekc\" (did you mean \"check\"?)"},
        Refused{{"up"}, "unknown command \"up\""},
        Refused{{"help", "frobnicate"}, "unknown command \"frobnicate\""},
        Refused{{"help", "list", "check"}, "help takes one command at most"},
        Refused{{"help", "--help"}, "help takes a command, not \"--help\""},
        Refused{{""}, "unknown command \"\""},
        // Options come after the command.
        Refused{{"--json", "list"}, "unknown command \"--json\""},
        Refused{{"--all"}, "unknown command \"--all\""},
        // Options of update only.
        Refused{{"list", "--yes"}, "\"--yes\" is not an option of list"},
        Refused{{"list", "--all"}, "\"--all\" is not an option of list"},
        Refused{{"version", "--serial", "S1"}, "\"--serial\" is not an option of version"},
        Refused{{"version", "--serial=S1"}, "\"--serial=S1\" is not an option of version"},
        Refused{{"check", "--serial"}, "--serial needs a serial number"},
        Refused{{"version", "--yes"}, "\"--yes\" is not an option of version"},
        Refused{{"version", "--verbose"}, "\"--verbose\" is not an option of version"},
        Refused{{"help", "--json"}, "unknown command \"--json\""},
        // Unknown options and stray words.
        Refused{{"update", "--force"}, "\"--force\" is not an option of update"},
        Refused{{"update", "--JSON"}, "\"--JSON\" is not an option of update (did you mean --json?)"},
        Refused{{"update", "QZ7-0042"}, "\"QZ7-0042\" is not an option of update"},
        Refused{{"list", "check"}, "\"check\" is not an option of list"},
        Refused{{"update", "--serialS1"}, "\"--serialS1\" is not an option of update (did you mean --serial?)"},
        // A slip of a letter or two names the option meant, of that command.
        Refused{{"list", "--jsn"}, "\"--jsn\" is not an option of list (did you mean --json?)"},
        Refused{{"update", "--all", "--yse"}, "\"--yse\" is not an option of update (did you mean --yes?)"},
        Refused{{"update", "--serail=S1"}, "\"--serail=S1\" is not an option of update (did you mean --serial?)"},
        Refused{{"history", "--sinse", "2026-01-01"}, "\"--sinse\" is not an option of history (did you mean --since?)"},
        Refused{{"check", "--hlep"}, "\"--hlep\" is not an option of check (did you mean --help?)"},
        Refused{{"history", "--cvs"}, "\"--cvs\" is not an option of history (did you mean --csv?)"},
        // --serial needs its value.
        Refused{{"update", "--serial"}, "--serial needs a serial number"},
        Refused{{"update", "--serial="}, "--serial needs a serial number"},
        Refused{{"update", "--serial", ""}, "--serial needs a serial number"},
        Refused{{"update", "--yes", "--serial"}, "--serial needs a serial number"},
        // An option where the number should be, or a second number.
        Refused{{"update", "--serial", "--all"}, "--serial needs a serial number"},
        Refused{{"update", "--serial", "--yes"}, "--serial needs a serial number"},
        Refused{{"update", "--serial", "-x"}, "--serial needs a serial number"},
        Refused{{"update", "--serial", "A", "--serial", "B"}, "--serial names one headset: give it once (or use --all)"},
        // One headset or all of them, not both, in either order.
        Refused{{"update", "--serial", "S1", "--all"}, "--serial and --all exclude each other"},
        Refused{{"update", "--all", "--serial=S1"}, "--serial and --all exclude each other"},
        // history: its options only, each once, one format, real dates.
        Refused{{"list", "--csv"}, "\"--csv\" is not an option of list"},
        Refused{{"update", "--csv"}, "\"--csv\" is not an option of update"},
        Refused{{"update", "--since", "2026-01-01"}, "\"--since\" is not an option of update"},
        Refused{{"history", "--all"}, "\"--all\" is not an option of history"},
        Refused{{"history", "--yes"}, "\"--yes\" is not an option of history"},
        Refused{{"history", "QZ7-0042"}, "\"QZ7-0042\" is not an option of history"},
        Refused{{"history", "--json", "--csv"}, "--json and --csv exclude each other"},
        Refused{{"history", "--csv", "--json"}, "--json and --csv exclude each other"},
        Refused{{"history", "--serial"}, "--serial needs a serial number"},
        Refused{{"history", "--serial", "A", "--serial=B"}, "--serial names one headset: give it once"},
        Refused{{"history", "--since"}, "--since needs a date (YYYY-MM-DD)"},
        Refused{{"history", "--since="}, "--since needs a date (YYYY-MM-DD)"},
        Refused{{"history", "--since", "--csv"}, "--since needs a date (YYYY-MM-DD)"},
        Refused{{"history", "--since", "2026-01-01", "--since", "2026-02-01"}, "--since names one date: give it once"},
        Refused{{"history", "--since", "2026-02-30"},
                "\"2026-02-30\" is not a date: give --since YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS][Z]"},
        Refused{{"history", "--since", "yesterday"},
                "\"yesterday\" is not a date: give --since YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS][Z]"},
        Refused{{"history", "--since", "01.03.2026"},
                "\"01.03.2026\" is not a date: give --since YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS][Z]"},
        Refused{{"history", "--since", "2026-3-1"},
                "\"2026-3-1\" is not a date: give --since YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS][Z]"},
        Refused{{"history", "--since", "2026-03-01T25:00"},
                "\"2026-03-01T25:00\" is not a date: give --since YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS][Z]"},
        Refused{{"history", "--since", "2026-03-01T10:00+0200"},
                "\"2026-03-01T10:00+0200\" is not a date: give --since YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS][Z]"}),
    [](const ::testing::TestParamInfo<Refused> &info) { return "line" + std::to_string(info.index); });

// A usage mistake is answered in two lines: the reason (with the nearest
// command or option) and where to find help, the command's own when there
// is one; the whole help only on -h and --help.
TEST(CliUsage, MistakesAreAnsweredInTwoLines)
{
    // The second line depends on whether the command was recognised. list --jsn points to the help
    // of list, but updte --all points to the general help, even though the first line suggests
    // update.
    const std::pair<std::vector<const char *>, const char *> cases[] = {
        {{"list", "--jsn"},
         "talvo-qz7: \"--jsn\" is not an option of list (did you mean --json?)\n"
         "Try 'talvo-qz7 list --help' for more information.\n"},
        {{"updte", "--all"},
         "talvo-qz7: unknown command \"updte\" (did you mean \"update\"?)\n"
         "Try 'talvo-qz7 --help' for more information.\n"},
        {{"history", "--since", "yesterday"},
         "talvo-qz7: \"yesterday\" is not a date: give --since YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS][Z]\n"
         "Try 'talvo-qz7 history --help' for more information.\n"},
        {{}, "talvo-qz7: no command given\nTry 'talvo-qz7 --help' for more information.\n"},
    };
    for (const auto &[args, says] : cases) {
        // Fresh for each case, so neither a command nor a message carries over from the one
        // before.
        CliOptions options;
        QString error;
        // A line accepted by mistake ends the whole test, not just this case; the expected text is
        // printed to tell which case it was.
        ASSERT_FALSE(CliOptions::Parse(Args(args), &options, &error)) << says;
        // Takes the options of the refused parse: the reason about "yesterday" doesn't mention
        // history, so Parse must leave the recognised command in the options even when it returns
        // false. The comparison is exact, down to the final line break.
        EXPECT_EQ(CliOptions::UsageError(options, error).toStdString(), says);
    }
}

// Each command's usage names it and its options; the whole usage names
// every command.
TEST(CliUsage, EachCommandHasItsOwn)
{
    // The first text of each list must open the usage, the others may stand anywhere in it. Help
    // stands for the whole usage; the two spaces before its command names match an indented entry
    // rather than the word in running text. The text for check contains a line break, so
    // rewrapping that paragraph affects this test.
    const std::pair<Command, std::vector<const char *>> cases[] = {
        {Command::List, {"Usage: talvo-qz7 list [--serial S]... [--json] [--verbose]", "--serial S", "--json", "--verbose"}},
        {Command::Check, {"Usage: talvo-qz7 check [--serial S]... [--json] [--verbose]", "10 an update is due on a headset, or one not\nattached was left unfinished, whatever the others"}},
        {Command::Update, {"Usage: talvo-qz7 update [--serial S | --all] [--yes] [--json] [--verbose]",
                           "-y, --yes, --assume-yes", "4 the question was not answered yes", "130 stopped"}},
        {Command::History, {"Usage: talvo-qz7 history", "--since DATE", "--csv"}},
        {Command::Version, {"Usage: talvo-qz7 version [--json]"}},
        {Command::Help, {"Usage: talvo-qz7 COMMAND [OPTIONS]", "  list", "  check", "  update", "  history",
                         "  version", "help [COMMAND]"}},
    };
    for (const auto &[command, says] : cases) {
        const QString usage = CliOptions::Usage(command);
        // Reads the first text without a check, so no list above may be empty.
        EXPECT_TRUE(usage.startsWith(QString::fromUtf8(says.front()))) << usage.toStdString();
        // A missing text doesn't end the loop, so one run reports all that are absent, each with
        // its command.
        for (const char *text : says)
            EXPECT_TRUE(usage.contains(QString::fromUtf8(text))) << Name(command) << ": " << text;
    }
}

} // namespace

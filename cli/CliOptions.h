#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The command line of talvo-qz7:
//   talvo-qz7 list [--serial S]... [--json] [--verbose]
//   talvo-qz7 check [--serial S]... [--json] [--verbose]
//   talvo-qz7 update [--serial S | --all] [--yes] [--json] [--verbose]
//   talvo-qz7 history [--serial S] [--since DATE] [--json | --csv] [--verbose]
//   talvo-qz7 version [--json]
//   talvo-qz7 help [COMMAND] | --help | -h
//   talvo-qz7 COMMAND … --help | -h
struct CliOptions
{
    Q_DECLARE_TR_FUNCTIONS(CliOptions)

public:
    enum class Command { Help, List, Check, Update, History, Version };

    Command command = Command::Help;
    // Help: the command whose usage is asked for; Help for the whole.
    Command helpTopic = Command::Help;
    bool json = false;
    bool yes = false;
    bool all = false;
    bool csv = false;
    // --verbose: the diagnostic trace on standard error.
    bool verbose = false;
    QString serial; // update, history; empty: not given
    QStringList serials; // list, check: every --serial, each once
    QDateTime since; // history: UTC; invalid: not given

    // ARGS without the program name. False with ERROR set when they are not
    // a command line of the tool.
    static bool Parse(const QStringList &args, CliOptions *options, QString *error);
    // The usage of TOPIC, or of the whole tool.
    static QString Usage(Command topic = Command::Help);
    // What a command line Parse refused is answered with: ERROR (with the
    // nearest command or option, when one is near) and where to find help,
    // the command's own when OPTIONS (as Parse left them) name one. Two
    // lines; the whole usage is for -h and --help.
    static QString UsageError(const CliOptions &options, const QString &error);
    // "list", "check", ...
    static QString CommandName(Command command);
    // DATE of --since: YYYY-MM-DD (the start of that day, UTC) or an ISO
    // date and time (UTC unless it names its offset). Invalid when it is
    // neither.
    static QDateTime ParseSince(const QString &text);
};

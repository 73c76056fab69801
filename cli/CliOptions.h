#pragma once

#include <QString>
#include <QStringList>

// The command line of talvo-qz7:
//   talvo-qz7 list [--json]
//   talvo-qz7 check [--json]
//   talvo-qz7 update [--serial S | --all] [--yes] [--json]
//   talvo-qz7 version [--json]
//   talvo-qz7 help | --help | -h
struct CliOptions
{
    enum class Command { Help, List, Check, Update, Version };

    Command command = Command::Help;
    bool json = false;
    bool yes = false;
    bool all = false;
    QString serial; // empty: not given

    // ARGS without the program name. False with ERROR set when they are not
    // a command line of the tool.
    static bool Parse(const QStringList &args, CliOptions *options, QString *error);
    static QString Usage();
};

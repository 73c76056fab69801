#pragma once

#include <QLoggingCategory>

// Diagnostic trace of the headset commands (QT_LOGGING_RULES="sundriftcommands.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcCommands)

#pragma once

#include <QLoggingCategory>

// Trace of the windows ("dialog"); off unless enabled with QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(lcDialog)

#pragma once

#include <QLoggingCategory>

// Trace of application start ("app"); off unless enabled with QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(lcApp)

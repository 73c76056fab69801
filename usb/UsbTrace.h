#pragma once

#include <QLoggingCategory>

// Diagnostic trace of the USB link (off unless enabled with QT_LOGGING_RULES="usb.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcUsb)

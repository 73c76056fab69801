// The Talvo QZ7 firmware update utility.
#include "app/CFirmwareUpdateApp.h"
#include "app/SingleInstanceGuard.h"

#include <QtGlobal>

int main(int argc, char **argv)
{
    // Everything is laid out in pixels for 96 DPI and scaled by the program
    // itself: Qt must not scale a second time.
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // Each trace line names its source file, line and category.
    qSetMessagePattern(QStringLiteral("%{file}:%{line} %{category}: %{message}"));

    CFirmwareUpdateApp theApp(argc, argv);
    SingleInstanceGuard guard(QStringLiteral("TalvoFirmwareUpdateAppInstance"));
    return theApp.InitInstance(guard);
}

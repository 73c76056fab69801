// The Talvo QZ7 firmware update utility.
#include "app/AppTrace.h"
#include "app/CFirmwareUpdateApp.h"
#include "app/CommandLine.h"
#include "app/SingleInstanceGuard.h"
#include "resources/Translations.h"
#include "ui/DialogLook.h"

#include <QCoreApplication>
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

    // In the user's language from the first word on, Qt's own words included.
    Translations::Load(true);
    // --version and --help need no display; no window opens without one.
    int exitCode = 0;
    if (argc > 1) {
        QCoreApplication app(argc, argv);
        Translations::Install(app);
        CommandLine::Handle(argc, argv, &exitCode);
        return exitCode;
    }
    if (!CommandLine::Handle(argc, argv, &exitCode))
        return exitCode;
    // While the application is made and the fonts registered, the host's
    // font configuration is read and the icon decoded on other threads.
    DialogLook::ReadFontConfigurationAhead();
    CommandLine::ArmDisplayFailure();
    CFirmwareUpdateApp theApp(argc, argv);
    CommandLine::DisarmDisplayFailure();
    DialogLook::DecodeApplicationIconAhead();
    qCDebug(lcApp).noquote() << CommandLine::ReleaseSummary();
    SingleInstanceGuard guard(QStringLiteral("TalvoFirmwareUpdateAppInstance"));
    return theApp.InitInstance(guard);
}

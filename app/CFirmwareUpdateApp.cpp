#include "app/CFirmwareUpdateApp.h"

#include "app/SingleInstanceGuard.h"
#include "ui/CEULADlg.h"
#include "ui/CFirmwareUpdateDlg.h"
#include "ui/DialogLook.h"
#include "resources/Translations.h"

CFirmwareUpdateApp::CFirmwareUpdateApp(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("talvo-firmware-update"));
    // No display name: Qt would append it to every window's caption.
    setApplicationVersion(QStringLiteral("1.0"));
    setDesktopFileName(QStringLiteral("talvo-firmware-update"));
    // The program runs only modal windows; it ends when the last one has.
    setQuitOnLastWindowClosed(false);
    Translations::Install(*this, true);
}

int CFirmwareUpdateApp::InitInstance(SingleInstanceGuard &guard)
{
    if (guard.IsAnotherInstanceRunning()) {
        guard.ActivateFirstInstance();
        return 0;
    }
    DialogLook::RegisterFonts();
    setWindowIcon(DialogLook::ApplicationIcon());

    {
        CEULADlg agreement;
        guard.SetInstanceWindow(&agreement);
        if (agreement.DoModal() == IDCANCEL)
            return 0;
    }
    CFirmwareUpdateDlg mainWindow;
    guard.SetInstanceWindow(&mainWindow);
    mainWindow.DoModal();
    return 0;
}

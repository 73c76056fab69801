#include "app/CFirmwareUpdateApp.h"

#include "app/AppTrace.h"
#include "app/SingleInstanceGuard.h"
#include "headset/InterruptWatcher.h"
#include "ui/CEULADlg.h"
#include "ui/CFirmwareUpdateDlg.h"
#include "ui/DialogLook.h"
#include "resources/Translations.h"

#include <csignal>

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
    // From here on a logout, systemctl or kill (SIGTERM) and Ctrl-C in the
    // terminal it was started from end the program at the next safe point,
    // never in the middle of a transfer; that terminal closing (SIGHUP) ends
    // nothing: the windows are on the screen, not in the terminal.
    InterruptWatcher watcher;
    connect(&watcher, &InterruptWatcher::Terminated, this, [this] { Terminate(128 + SIGTERM); });
    connect(&watcher, &InterruptWatcher::Interrupted, this, [this] { Terminate(128 + SIGINT); });
    connect(&watcher, &InterruptWatcher::HungUp, this,
            [] { qCDebug(lcApp, "The terminal hung up: the utility goes on"); });
    DialogLook::RegisterFonts();
    setWindowIcon(DialogLook::ApplicationIcon());

    {
        CEULADlg agreement;
        guard.SetInstanceWindow(&agreement);
        if (agreement.DoModal() == IDCANCEL || m_nExitStatus)
            return m_nExitStatus;
    }
    CFirmwareUpdateDlg mainWindow;
    m_pMainWindow = &mainWindow;
    guard.SetInstanceWindow(&mainWindow);
    mainWindow.DoModal();
    m_pMainWindow = nullptr;
    return m_nExitStatus;
}

void CFirmwareUpdateApp::Terminate(int status)
{
    if (m_nExitStatus)
        return; // already on its way out
    qCDebug(lcApp, "Signal %d: the utility ends at the next safe point", status - 128);
    m_nExitStatus = status;
    // Every modal loop ends, and none starts again; an install running is
    // stopped first, and the main window ends the program once its outcome
    // is on record.
    if (m_pMainWindow)
        m_pMainWindow->Terminate(status);
    else
        QCoreApplication::exit(status);
}

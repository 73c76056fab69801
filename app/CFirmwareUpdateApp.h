#pragma once

#include <QApplication>

class CFirmwareUpdateDlg;
class SingleInstanceGuard;

// The application: one running instance per user, the end-user agreement
// first, then the main window until the user closes it.
class CFirmwareUpdateApp : public QApplication
{
    Q_OBJECT

public:
    CFirmwareUpdateApp(int &argc, char **argv);

    // Runs the whole program; returns the process's exit code (0 also for
    // a second instance that handed over to the first; 143 after SIGTERM,
    // 130 after Ctrl-C in the terminal it was started from).
    int InitInstance(SingleInstanceGuard &guard);

private:
    // SIGTERM or SIGINT: the program ends with STATUS as soon as it safely
    // can (CFirmwareUpdateDlg::Terminate), whatever window is open.
    void Terminate(int status);

    CFirmwareUpdateDlg *m_pMainWindow = nullptr;
    int m_nExitStatus = 0;
};

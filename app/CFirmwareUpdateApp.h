#pragma once

#include <QApplication>

class SingleInstanceGuard;

// The application: one running instance per user, the end-user agreement
// first, then the main window until the user closes it.
class CFirmwareUpdateApp : public QApplication
{
    Q_OBJECT

public:
    CFirmwareUpdateApp(int &argc, char **argv);

    // Runs the whole program; returns the process's exit code (0 also for
    // a second instance that handed over to the first).
    int InitInstance(SingleInstanceGuard &guard);
};

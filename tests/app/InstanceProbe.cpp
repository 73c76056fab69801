// Starts under the single-instance guard and says on standard output what it
// does:
//   FIRST window=NAME minimized=0|1   running as the first instance
//   ACTIVATED NAME minimized=0|1 visible=0|1   a later start brought NAME forward
//   SECOND activated=0|1               a later start, after asking the first
// The first instance runs its windows modally, as the utility does, until its
// standard input closes or --exit-after passes.
//
// Options:
//   --start-at MS      construct the guard at this time (ms since the epoch)
//   --minimized        the registered window starts minimised
//   --no-window        register and show no window
//   --replace          like the utility: a registered window "agreement" is
//                      accepted and destroyed, then an unregistered modal
//                      window "main" runs
//   --exit-after MS    end after this long (default 30000)
//   --activate-timeout MS   a later start waits this long for the answer
#include "app/SingleInstanceGuard.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QSocketNotifier>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

bool g_quit = false;

void Say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

void Quit()
{
    g_quit = true;
    QApplication::exit(0);
}

int RunModal(QDialog &dialog)
{
    if (g_quit)
        return 0;
    QTimer::singleShot(0, &dialog, [&dialog] {
        Say(QStringLiteral("FIRST window=%1 minimized=%2")
                .arg(dialog.objectName()).arg(int(dialog.isMinimized())));
    });
    return dialog.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto value = [&args](const char *option, qint64 fallback) {
        const qsizetype i = args.indexOf(QLatin1String(option));
        return i >= 0 && i + 1 < args.size() ? args[i + 1].toLongLong() : fallback;
    };

    if (const qint64 startAt = value("--start-at", 0); startAt > 0) {
        const qint64 wait = startAt - QDateTime::currentMSecsSinceEpoch();
        if (wait > 0)
            QThread::msleep(wait);
    }

    SingleInstanceGuard guard(QStringLiteral("TalvoFirmwareUpdateAppInstance"));
    if (guard.IsAnotherInstanceRunning()) {
        const bool activated = guard.ActivateFirstInstance(int(value("--activate-timeout", 2000)));
        Say(QStringLiteral("SECOND activated=%1").arg(int(activated)));
        return 0;
    }

    QObject::connect(&guard, &SingleInstanceGuard::InstanceWindowActivated, [](QWidget *window) {
        Say(QStringLiteral("ACTIVATED %1 minimized=%2 visible=%3")
                .arg(window->objectName()).arg(int(window->isMinimized())).arg(int(window->isVisible())));
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char c;
        if (::read(STDIN_FILENO, &c, 1) <= 0) {
            input.setEnabled(false);
            Quit();
        }
    });
    QTimer::singleShot(int(value("--exit-after", 30000)), &Quit);

    if (args.contains(QLatin1String("--no-window"))) {
        Say(QStringLiteral("FIRST window=none minimized=0"));
        app.exec();
        return 0;
    }

    auto agreement = std::make_unique<QDialog>();
    agreement->setObjectName(QStringLiteral("agreement"));
    agreement->resize(320, 200);
    guard.SetInstanceWindow(agreement.get());
    if (args.contains(QLatin1String("--minimized")))
        agreement->setWindowState(Qt::WindowMinimized);

    if (!args.contains(QLatin1String("--replace"))) {
        RunModal(*agreement);
        return 0;
    }
    QTimer::singleShot(0, agreement.get(), &QDialog::accept);
    agreement->exec();
    agreement.reset();

    QDialog main;
    main.setObjectName(QStringLiteral("main"));
    main.resize(640, 320);
    RunModal(main);
    return 0;
}

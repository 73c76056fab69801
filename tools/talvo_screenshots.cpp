// Shows one of the utility's windows and saves what the screen shows of it:
//   talvo-screenshots --list           the names of the windows it knows
//   talvo-screenshots NAME OUT.png     shows window NAME and grabs it
// scripts/screenshots runs it under Xvfb at several DPI. To add a window,
// add an entry to windows() below: a name and a function that creates the
// window ready to be shown (it is shown non-modally and never run).
#include "ui/CMessageDlg.h"
#include "ui/DialogLook.h"

#include <QApplication>
#include <QCursor>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Window
{
    QString name;
    std::function<QWidget *()> create;
};

QWidget *messageDialog(int kind, int reason, bool cancel)
{
    auto *dialog = new CMessageDlg;
    dialog->SetMessageKind(kind);
    dialog->SetFailureReason(reason);
    dialog->m_bShowCancel = cancel ? 1 : 0;
    return dialog;
}

std::vector<Window> windows()
{
    std::vector<Window> list;
    // The message dialog as the program shows it: CANCEL with kinds 0 and 1.
    for (int kind = MSG_INSTALL_WARNING; kind <= MSG_UPGRADE_SUCCESS; ++kind) {
        const bool cancel = kind == MSG_INSTALL_WARNING || kind == MSG_HEADSET_NOT_DETECTED;
        list.push_back({QStringLiteral("message-kind%1").arg(kind), [=] { return messageDialog(kind, 0, cancel); }});
    }
    for (int reason = 0; reason <= FAILURE_NO_COMMUNICATION; ++reason)
        list.push_back({QStringLiteral("message-kind4-reason%1").arg(reason),
                        [=] { return messageDialog(MSG_UPGRADE_FAILURE, reason, false); }});
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    DialogLook::RegisterFonts();
    QApplication::setWindowIcon(DialogLook::ApplicationIcon());

    const std::vector<Window> known = windows();
    const QStringList args = QApplication::arguments();
    if (args.size() == 2 && args[1] == QLatin1String("--list")) {
        for (const Window &w : known)
            std::printf("%s\n", qPrintable(w.name));
        return 0;
    }
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: talvo-screenshots --list | NAME OUT.png\n");
        return 2;
    }
    const Window *entry = nullptr;
    for (const Window &w : known)
        if (w.name == args[1])
            entry = &w;
    if (!entry) {
        std::fprintf(stderr, "talvo-screenshots: no window named %s\n", qPrintable(args[1]));
        return 2;
    }

    // Keep the pointer away from the window: no hover outline in the picture.
    QCursor::setPos(0, 0);
    QWidget *window = entry->create();
    window->show();
    if (!QTest::qWaitForWindowExposed(window, 5000)) {
        std::fprintf(stderr, "talvo-screenshots: %s was not shown\n", qPrintable(entry->name));
        return 1;
    }
    QTest::qWait(300); // every timer of the window's start has run, and its repaints

    QPixmap picture;
    if (QScreen *screen = window->screen())
        picture = screen->grabWindow(window->winId());
    if (picture.isNull() || picture.size() != window->size())
        picture = window->grab();
    if (!picture.save(args[2], "PNG")) {
        std::fprintf(stderr, "talvo-screenshots: cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    std::printf("%s: %dx%d at %d DPI\n", qPrintable(args[2]), picture.width(), picture.height(),
                qRound(window->screen()->logicalDotsPerInchX()));
    delete window;
    return 0;
}

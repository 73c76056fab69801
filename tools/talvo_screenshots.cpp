// Shows one of the utility's windows and saves what the screen shows of it:
//   talvo-screenshots --list           the windows it knows, one a line: NAME,
//                                      followed by " headset" when the window
//                                      needs the simulated headset
//   talvo-screenshots NAME OUT.png     shows window NAME and grabs it
// scripts/screenshots runs it under Xvfb at several DPI, and inside qz7-sim
// for the windows that need the headset. To add a window, add an entry to
// windows() below: a name and a function that makes the window show what the
// picture is of and returns the widget to picture (it is never run modally).
#include "headset/CCommands.h"
#include "headset/HeadsetUpdate.h"
#include "ui/CCustomBitmapButton.h"
#include "ui/CEULADlg.h"
#include "ui/CFirmwareUpdateDlg.h"
#include "ui/CMessageDlg.h"
#include "ui/CProgressDlg.h"
#include "ui/DialogLook.h"
#include "resources/Phrase.h"
#include "resources/Translations.h"

#include <QApplication>
#include <QCursor>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// What one picture needs: the windows made for it and what must happen
// before they go (a download is let finish).
struct Scene
{
    std::vector<std::unique_ptr<QWidget>> windows;
    std::function<void()> finish;

    ~Scene()
    {
        if (finish)
            finish();
        while (!windows.empty())
            windows.pop_back();
    }
    template <class T>
    T *Keep(T *window)
    {
        windows.emplace_back(window);
        return window;
    }
};

struct Window
{
    QString name;
    bool needsHeadset = false;
    // Shows the window as it is to be pictured; returns the widget to grab,
    // or null (with the reason on stderr).
    std::function<QWidget *(Scene &)> show;
};

bool Fail(const char *what)
{
    std::fprintf(stderr, "talvo-screenshots: %s\n", what);
    return false;
}

// Shows WINDOW and lets every timer of its start and its repaints run.
bool ShowAndSettle(QWidget *window)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window, 5000))
        return Fail("the window was not shown");
    QTest::qWait(300);
    return true;
}

QWidget *MessageDialog(Scene &scene, MessageKind kind, FailureReason reason, bool cancel,
                       const QString &nextStep = QString())
{
    auto *dialog = scene.Keep(new CMessageDlg);
    dialog->SetMessageKind(kind);
    dialog->SetFailureReason(reason);
    dialog->SetNextStep(nextStep);
    dialog->m_bShowCancel = cancel ? 1 : 0;
    return ShowAndSettle(dialog) ? dialog : nullptr;
}

// The main window once it has read the simulated headset and offers the
// update.
CFirmwareUpdateDlg *MainWindowWithUpdate(Scene &scene)
{
    auto *window = scene.Keep(new CFirmwareUpdateDlg);
    if (!ShowAndSettle(window))
        return nullptr;
    if (!QTest::qWaitFor([window] { return window->InstallButton()->isEnabled(); }, 10000)) {
        Fail("the main window offers no update: is the simulated headset older than the release?");
        return nullptr;
    }
    QTest::qWait(300);
    return window;
}

// The main window telling under its panels that an install is not on
// record, with the longest reason the history gives.
QWidget *MainWindowNotOnRecord(Scene &scene)
{
    CFirmwareUpdateDlg *window = MainWindowWithUpdate(scene);
    if (!window)
        return nullptr;
    const QString problem =
        Phrase("UpdateHistory",
               QT_TRANSLATE_NOOP("UpdateHistory", "The update history %1 is held by another program for longer than "
                                                  "%2 s (%3): %4. Close the program that holds it (an sqlite3 "
                                                  "session, another talvo-qz7)."),
               {QStringLiteral("/home/pilot/.local/state/talvo/history.sqlite"), QStringLiteral("5"),
                QStringLiteral("database is locked"),
                Phrase("UpdateHistory", QT_TRANSLATE_NOOP("UpdateHistory", "this update is not on record"))})
            .Text();
    Q_EMIT window->Update()->RecordTrouble(problem);
    QTest::qWait(300);
    return window;
}

// The progress dialog of a real installation into the simulated headset,
// pictured when its bar is half way. It is opened over the main window as
// "Install Update" opens it once the warning is confirmed; the download then
// runs to its end before the windows go.
QWidget *ProgressHalfWay(Scene &scene)
{
    CFirmwareUpdateDlg *window = MainWindowWithUpdate(scene);
    if (!window)
        return nullptr;
    auto *progress = new CProgressDlg(window->Update(), window);
    scene.finish = [progress] {
        if (!QTest::qWaitFor([progress] { return !progress->isVisible(); }, 90000))
            Fail("the download did not end");
    };
    progress->show();
    QProgressBar *bar = progress->ProgressBar();
    const bool halfWay = QTest::qWaitFor(
        [bar] { return bar->maximum() > 100 && bar->value() >= bar->maximum() / 2; }, 60000);
    if (!halfWay) {
        Fail("the download did not reach half way");
        return nullptr;
    }
    return progress;
}

std::vector<Window> windows()
{
    std::vector<Window> list;
    list.push_back({QStringLiteral("eula"), false, [](Scene &scene) -> QWidget * {
                        auto *dialog = scene.Keep(new CEULADlg);
                        return ShowAndSettle(dialog) ? dialog : nullptr;
                    }});
    list.push_back({QStringLiteral("main-window"), true,
                    [](Scene &scene) -> QWidget * { return MainWindowWithUpdate(scene); }});
    list.push_back({QStringLiteral("progress"), true, ProgressHalfWay});
    list.push_back({QStringLiteral("main-window-not-on-record"), true, MainWindowNotOnRecord});
    // The message dialog as the program shows it: CANCEL with kinds 0 and 1.
    for (int k = int(MessageKind::MSG_INSTALL_WARNING); k <= int(MessageKind::MSG_UPGRADE_SUCCESS); ++k) {
        const auto kind = static_cast<MessageKind>(k);
        const bool cancel = kind == MessageKind::MSG_INSTALL_WARNING || kind == MessageKind::MSG_HEADSET_NOT_DETECTED;
        list.push_back({QStringLiteral("message-kind%1").arg(k), false,
                        [=](Scene &scene) { return MessageDialog(scene, kind, {}, cancel); }});
    }
    // Reason 0 names none.
    for (int r = 0; r <= int(FailureReason::FAILURE_PORT_LOCK); ++r)
        list.push_back({QStringLiteral("message-kind4-reason%1").arg(r), false, [=](Scene &scene) {
                            return MessageDialog(scene, MessageKind::MSG_UPGRADE_FAILURE,
                                                 static_cast<FailureReason>(r), false);
                        }});
    // A port that cannot be locked, with the one thing to do about it.
    list.push_back({QStringLiteral("message-kind4-reason7-next-step"), false, [](Scene &scene) {
                        const QString remedy =
                            Phrase("PortLock",
                                   QT_TRANSLATE_NOOP("PortLock", "Add %1 to group %2 (sudo adduser %3 %4) and log in "
                                                                 "again."),
                                   {QStringLiteral("pilot"), QStringLiteral("plugdev"), QStringLiteral("pilot"),
                                    QStringLiteral("plugdev")})
                                .Text();
                        return MessageDialog(scene, MessageKind::MSG_UPGRADE_FAILURE, FailureReason::FAILURE_PORT_LOCK,
                                             false, remedy);
                    }});
    list.push_back({QStringLiteral("message-kind%1").arg(int(MessageKind::MSG_UPGRADE_UNCONFIRMED)), false,
                    [](Scene &scene) {
                        return MessageDialog(scene, MessageKind::MSG_UPGRADE_UNCONFIRMED, {}, false);
                    }});
    return list;
}

// Saves what the screen shows of WIDGET's window.
bool Save(QWidget *widget, const QString &path)
{
    QPixmap picture;
    if (QScreen *screen = widget->screen())
        picture = screen->grabWindow(widget->winId());
    if (picture.isNull() || picture.size() != widget->size())
        picture = widget->grab();
    if (!picture.save(path, "PNG")) {
        std::fprintf(stderr, "talvo-screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s: %dx%d at %d DPI\n", qPrintable(path), picture.width(), picture.height(),
                qRound(widget->screen()->logicalDotsPerInchX()));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    // The windows in the language of the locale, as the utility shows them.
    Translations::Install(app, true);
    DialogLook::RegisterFonts();
    QApplication::setWindowIcon(DialogLook::ApplicationIcon());

    const std::vector<Window> known = windows();
    const QStringList args = QApplication::arguments();
    if (args.size() == 2 && args[1] == QLatin1String("--list")) {
        for (const Window &w : known)
            std::printf("%s%s\n", qPrintable(w.name), w.needsHeadset ? " headset" : "");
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
    if (entry->needsHeadset && qEnvironmentVariableIsEmpty("QZ7_SIM_CONTROL")) {
        std::fprintf(stderr, "talvo-screenshots: %s needs the simulated headset: run it inside qz7-sim\n",
                     qPrintable(entry->name));
        return 2;
    }

    // Keep the pointer away from the window: no hover outline in the picture.
    QCursor::setPos(0, 0);
    Scene scene;
    QWidget *widget = entry->show(scene);
    if (!widget)
        return 1;
    return Save(widget, args[2]) ? 0 : 1;
}

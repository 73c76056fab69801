// startup_probe: the utility's start, as main.cpp makes it, with one thing
// added: once the agreement window has been painted for the first time, it
// prints "shown NS PEAK_KB" (CLOCK_MONOTONIC in ns, VmHWM) and ends at once.
// With --bare, a plain Qt dialog stands in for the utility: the floor of a
// Qt Widgets start with one window; with --bare-text, the same dialog with a
// line of text in it: the floor of a window that draws text (the host's font
// configuration read, its fonts listed, a font loaded and its glyphs drawn).
// bench_startup runs it.
#include "app/CFirmwareUpdateApp.h"
#include "app/SingleInstanceGuard.h"
#include "tests/support/ProcStatus.h"
#include "ui/CEULADlg.h"
#include "ui/DialogLook.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QtGlobal>
#include <cstdio>
#include <cstring>
#include <time.h>
#include <unistd.h>

namespace {

// Reports the first paint of a window of type T, after the paint is done.
template <class T>
class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (!m_seen && e->type() == QEvent::Paint && qobject_cast<T *>(watched)) {
            m_seen = true;
            QTimer::singleShot(0, [] {
                timespec ts;
                clock_gettime(CLOCK_MONOTONIC, &ts);
                std::printf("shown %lld %ld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec,
                            ProcStatusKb("VmHWM"));
                std::fflush(stdout);
                _exit(0);
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "--bare") == 0 || std::strcmp(argv[1], "--bare-text") == 0)) {
        QApplication app(argc, argv);
        FirstPaint<QDialog> hook;
        app.installEventFilter(&hook);
        QDialog dialog;
        dialog.resize(500, 480);
        if (std::strcmp(argv[1], "--bare-text") == 0)
            (new QLabel(QStringLiteral("End User License Agreement"), &dialog))->move(20, 20);
        return dialog.exec();
    }

    // From here on as main.cpp.
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qSetMessagePattern(QStringLiteral("%{file}:%{line} %{category}: %{message}"));

    DialogLook::ReadFontConfigurationAhead();
    CFirmwareUpdateApp theApp(argc, argv);
    DialogLook::DecodeApplicationIconAhead();
    FirstPaint<CEULADlg> hook;
    theApp.installEventFilter(&hook);
    SingleInstanceGuard guard(QStringLiteral("TalvoFirmwareUpdateAppInstance"));
    return theApp.InitInstance(guard);
}

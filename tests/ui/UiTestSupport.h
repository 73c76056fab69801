#pragma once

// Helpers of the window tests: the DPI a run is meant for, grabs of real
// pixels, and modal runs guarded by a watchdog.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

#include "ui/CTemplateDialog.h"

namespace uitest {

// The DPI this run was started for (TALVO_TEST_DPI, set by ctest), 96 if unset.
inline int ExpectedDpi()
{
    const int dpi = qEnvironmentVariableIntValue("TALVO_TEST_DPI");
    return dpi > 0 ? dpi : 96;
}

inline QImage Grab(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline int Brightness(QRgb pixel)
{
    return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
}

// The number of pixels of IMAGE inside AREA whose colour is exactly COLOR.
inline int CountColour(const QImage &image, const QRect &area, QRgb color)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFFu) == (color & 0xFFFFFFu))
                ++n;
    return n;
}

// The brightest pixel of IMAGE inside AREA.
inline int MaxBrightness(const QImage &image, const QRect &area)
{
    int best = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            best = std::max(best, Brightness(image.pixel(x, y)));
    return best;
}

inline bool ShowAndWait(QWidget *window)
{
    window->show();
    return QTest::qWaitForWindowExposed(window, 5000);
}

// Runs DIALOG modally; ACT runs inside the modal loop once the dialog is the
// active modal window. A dialog still open after 5 s fails the test and is
// ended with -1.
inline int RunModal(CTemplateDialog &dialog, const std::function<void(CTemplateDialog &)> &act)
{
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &dialog, [&dialog] {
        ADD_FAILURE() << "the dialog was still open after 5 s";
        dialog.EndDialog(-1);
    });
    watchdog.start(5000);
    QTimer::singleShot(0, &dialog, [&dialog, act] {
        if (QApplication::activeModalWidget() != &dialog) {
            ADD_FAILURE() << "the dialog is not the active modal window";
            return;
        }
        if (!QTest::qWaitForWindowActive(&dialog, 2000))
            ADD_FAILURE() << "the dialog did not become active";
        act(dialog);
    });
    return dialog.DoModal();
}

} // namespace uitest

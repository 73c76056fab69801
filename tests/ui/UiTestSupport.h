#pragma once

// Helpers of the window tests: the DPI a run is meant for, grabs of real
// pixels, and modal runs guarded by a watchdog.
#include <QAccessible>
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
#include "ui/DisplayScale.h"

#include <algorithm>
#include <utility>

namespace uitest {

// SOURCE of CONTEXT as the window shows it in this run's language: the
// translation the test main loaded from the locale, or SOURCE in English.
inline QString Tr(const char *context, const char *source)
{
    return QCoreApplication::translate(context, source);
}

// This run shows the windows in English (the C locale).
inline bool InEnglish()
{
    return Tr("CMessageDlg", "CANCEL") == QLatin1String("CANCEL");
}

// The DPI this run was started for (TALVO_TEST_DPI, set by ctest), 96 if unset.
inline int ExpectedDpi()
{
    const int dpi = qEnvironmentVariableIntValue("TALVO_TEST_DPI");
    return dpi > 0 ? dpi : 96;
}

// The display scale of that DPI.
inline DisplayScale ExpectedScale()
{
    return DisplayScale::FromDpi(ExpectedDpi(), ExpectedDpi());
}

// The first and last row (or column) of IMAGE inside AREA holding a pixel
// brighter than LEVEL; {-1, -1} when there is none.
inline std::pair<int, int> BrightSpan(const QImage &image, const QRect &area, Qt::Orientation along, int level = 128)
{
    int first = -1, last = -1;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (std::max({qRed(image.pixel(x, y)), qGreen(image.pixel(x, y)), qBlue(image.pixel(x, y))}) > level) {
                const int at = along == Qt::Vertical ? y : x;
                first = first < 0 ? at : std::min(first, at);
                last = std::max(last, at);
            }
    return {first, last};
}
inline std::pair<int, int> BrightRows(const QImage &image, const QRect &area, int level = 128)
{
    return BrightSpan(image, area, Qt::Vertical, level);
}
inline std::pair<int, int> BrightColumns(const QImage &image, const QRect &area, int level = 128)
{
    return BrightSpan(image, area, Qt::Horizontal, level);
}

// True when IMAGE holds PICTURE pixel for pixel with its top-left corner at AT.
inline bool HoldsExactly(const QImage &image, const QImage &picture, const QPoint &at)
{
    const QImage p = picture.convertToFormat(QImage::Format_RGB32);
    if (!image.rect().contains(QRect(at, p.size())))
        return false;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            if ((image.pixel(at.x() + x, at.y() + y) & 0xFFFFFFu) != (p.pixel(x, y) & 0xFFFFFFu))
                return false;
    return true;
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

/*
 * Derives scale factors from a screen's DPI and applies them to lengths, sizes and rectangles,
 * truncating to whole pixels.
 */
#include "ui/DisplayScale.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtMath>

DisplayScale DisplayScale::FromScreen(const QScreen *screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all the default factors of 1.0 apply.
    if (!screen)
        return {};
    // The screen reports whole pixels per inch, as the desktop does.
    return FromDpi(qRound(screen->logicalDotsPerInchX()), qRound(screen->logicalDotsPerInchY()));
}

DisplayScale DisplayScale::FromDpi(int dpiX, int dpiY)
{
    DisplayScale scale;
    scale.m_fScaleX = static_cast<float>(dpiX) / 96.0f;
    scale.m_fScaleY = static_cast<float>(dpiY) / 96.0f;
    return scale;
}

int DisplayScale::X(int v) const
{
    const float product = static_cast<float>(v) * m_fScaleX;
    return static_cast<int>(product);
}

int DisplayScale::Y(int v) const
{
    const float product = static_cast<float>(v) * m_fScaleY;
    return static_cast<int>(product);
}

QSize DisplayScale::Size(int cx, int cy) const
{
    return QSize(X(cx), Y(cy));
}

QRect DisplayScale::Rect(int left, int top, int right, int bottom) const
{
    // This QRect constructor takes an inclusive bottom-right corner, hence the -1. At 1.5, edges 0
    // and 10 become 0 and 15, so the corner is 14 and the width 15.
    return QRect(QPoint(X(left), Y(top)), QPoint(X(right) - 1, Y(bottom) - 1));
}

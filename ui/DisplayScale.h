#pragma once

#include <QRect>
#include <QSize>

class QScreen;

// The factors by which everything laid out for 96 DPI is multiplied: the
// screen's logical pixels per inch divided by 96, separately for x and y.
// A window or control reads them once, when it is created, and keeps them.
struct DisplayScale
{
    float m_fScaleX = 1.0f;
    float m_fScaleY = 1.0f;

    // The factors of SCREEN, or of the primary screen when none is given.
    static DisplayScale FromScreen(const QScreen *screen = nullptr);
    // The factors for the given logical DPI.
    static DisplayScale FromDpi(int dpiX, int dpiY);

    // trunc(v × factor), the product taken in single precision: x coordinates
    // and widths use m_fScaleX, y coordinates and heights m_fScaleY.
    int X(int v) const;
    int Y(int v) const;
    // A size scaled in both directions.
    QSize Size(int cx, int cy) const;
    // The rectangle whose edges (left, top, right, bottom; right and bottom
    // exclusive) are the scaled edges given at 96 DPI.
    QRect Rect(int left, int top, int right, int bottom) const;
};

#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include "ui/DisplayScale.h"

// A window laid out in dialog units. One horizontal unit is 1.5 pixels and
// one vertical unit 1.625 pixels at 96 DPI (the base units of "Segoe UI" at
// 8 points, the font every window is designed with), both multiplied by the
// DisplayScale at other DPI. The conversion does not look at the font the
// machine actually has, so the layout is the same everywhere. A coordinate is
// converted as trunc(units × 1.5 × m_fScaleX) (x) or
// trunc(units × 1.625 × m_fScaleY) (y); a rectangle by its edges.
struct DialogTemplate
{
    enum Style {
        Popup = 0,      // no caption bar and no border
        Caption = 1,    // a caption bar with the window's title
        SystemMenu = 2, // with Caption: a close box
        AppWindow = 4,  // a top-level window of its own (taskbar button)
    };

    int nId = 0;             // the template's resource number
    QString strCaption;      // the window title
    int cx = 0;              // client width, dialog units
    int cy = 0;              // client height, dialog units
    int nStyle = Caption | SystemMenu;

    static int UnitsToPixelsX(int units, const DisplayScale &scale);
    static int UnitsToPixelsY(int units, const DisplayScale &scale);
    // The pixel rectangle of a control at (x, y) with size cx × cy in units.
    static QRect MapDialogRect(int x, int y, int cx, int cy, const DisplayScale &scale);
    // The client size in pixels.
    QSize PixelSize(const DisplayScale &scale) const;
};

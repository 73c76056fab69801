/*
 * Converts dialog units to pixels with fixed factors and the display scale, truncating each
 * result.
 */
#include "ui/DialogTemplate.h"

namespace {
// Pixels per dialog unit at 96 DPI.
constexpr double kUnitX = 1.5;
constexpr double kUnitY = 1.625;
} // namespace

int DialogTemplate::UnitsToPixelsX(int units, const DisplayScale &scale)
{
    return static_cast<int>(units * kUnitX * static_cast<double>(scale.m_fScaleX));
}

int DialogTemplate::UnitsToPixelsY(int units, const DisplayScale &scale)
{
    return static_cast<int>(units * kUnitY * static_cast<double>(scale.m_fScaleY));
}

QRect DialogTemplate::MapDialogRect(int x, int y, int cx, int cy, const DisplayScale &scale)
{
    // Converting edges instead of sizes lets neighbouring controls meet without gaps. At scale 1,
    // x = 1 and cx = 1 give edges 1 and 3, a width of 2, though one unit alone converts to 1.
    const int left = UnitsToPixelsX(x, scale);
    const int top = UnitsToPixelsY(y, scale);
    const int right = UnitsToPixelsX(x + cx, scale);
    const int bottom = UnitsToPixelsY(y + cy, scale);
    return QRect(left, top, right - left, bottom - top);
}

QSize DialogTemplate::PixelSize(const DisplayScale &scale) const
{
    return QSize(UnitsToPixelsX(cx, scale), UnitsToPixelsY(cy, scale));
}

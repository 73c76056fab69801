#pragma once

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QRgb>

#include "ui/DisplayScale.h"

class QPainter;
class QRect;
class QWidget;

// Colours shared by every window.
inline constexpr QRgb DIALOG_BACK_COLOR = qRgb(68, 68, 68);    // surfaces, label backgrounds
inline constexpr QRgb DIALOG_TEXT_COLOR = qRgb(255, 255, 255); // label text, enabled captions

// Image resources of the look (":/BITMAP/n", ":/PNG/n", ":/ICON/n").
inline constexpr int IDR_MAINFRAME = 127;       // application icon, several sizes
inline constexpr int IDB_BUTTON_NORMAL = 132;   // button faces, 135 x 33
inline constexpr int IDB_BUTTON_DISABLED = 133;
inline constexpr int IDB_BUTTON_HOVER = 134;
inline constexpr int IDB_BUTTON_PRESSED = 135;
inline constexpr int IDP_WARNING_SIGN = 137;     // 58 x 51
inline constexpr int IDP_INFORMATION_SIGN = 139; // 50 x 50
inline constexpr int IDP_ERROR_SIGN = 140;       // 58 x 51
inline constexpr int LogoOnGrey = 144;  // word mark on DIALOG_BACK_COLOR: 144..147 = 100/125/150/200 %
inline constexpr int LogoOnBlack = 148; // word mark on black: 148..151

// The pieces of the look every window uses: fonts, images, background and
// control colours. User-interface thread only.
namespace DialogLook {

// Reads the host's font configuration (fontconfig's files and caches) on a
// thread of its own, so that the first window's fonts find it read: call
// once, as early as possible (it needs no QApplication); RegisterFonts waits
// for it.
void ReadFontConfigurationAhead();

// Loads the dialog font from the program's resources and makes "Segoe UI",
// the face every window asks for, resolve to it. Call once at start, after
// the QApplication exists and before any window is created. Returns false
// when a font could not be loaded (the windows then draw in a system font).
bool RegisterFonts();

// The family "Segoe UI" resolves to after RegisterFonts ("Noto Sans").
QString SubstituteFamily();

// number × numerator / denominator, rounded to the nearest integer (halves
// away from zero), in 64 bits; -1 when denominator is 0.
int MulDiv(int number, int numerator, int denominator);

// The font height of POINTS at the scale: −MulDiv(points, trunc(96 × m_fScaleX), 72),
// negative as a character height in pixels (−16 for 12 points at 96 DPI).
// Only the horizontal factor counts.
int DialogFontHeight(int points, const DisplayScale &scale);

// "Segoe UI" at POINTS and WEIGHT (400 normal, 700 bold) with the pixel
// size −DialogFontHeight, antialiased, not hinted.
QFont DialogFont(int points, int weight, const DisplayScale &scale);
QFont SmallTextFont(const DisplayScale &scale); // 12 points, normal
QFont TextFont(const DisplayScale &scale);      // 14 points, normal
QFont HeadingFont(const DisplayScale &scale);   // 14 points, bold

// FONT narrowed, and below 70 % of its width also made smaller, until TEXT
// takes at most ROOM pixels; FONT itself when it fits. Noto Sans, standing
// in for the layout's face, is wider than it, and other languages run
// longer than English: a text that would leave its place is drawn that much
// narrower instead of being cut.
QFont FitFont(const QFont &font, const QString &text, qreal room);

// The word mark for the scale: base, base + 1 (above 100 %), base + 2
// (above 125 %) or base + 3 (above 150 %).
int PickLogoForScale(int base, float scale);

// The decoded image resource TYPE/NUMBER ("PNG", "BITMAP"); null when it is
// missing or cannot be decoded.
QImage LoadImage(const char *type, int number);

// Draws PNG resource NUMBER with its top-left corner at (x, y), stretched to
// trunc(width × m_fScaleX) × trunc(height × m_fScaleY). x and y are already
// scaled. Draws nothing when the image cannot be loaded.
void DrawScaledImage(QPainter &painter, int number, int x, int y, const DisplayScale &scale);
// The same for an image resource of another type (the button faces are "BITMAP").
void DrawScaledImage(QPainter &painter, const char *type, int number, int x, int y, const DisplayScale &scale);

// The word mark of the set starting at BASE (LogoOnGrey, LogoOnBlack) with
// its top-left corner at (x, y), already scaled: the image made for the
// scale (PickLogoForScale), drawn at the size of the 96-DPI image times the
// scale, so that a larger image is never enlarged a second time and, where
// its size is the one wanted, is drawn pixel for pixel.
void DrawLogo(QPainter &painter, int base, int x, int y, const DisplayScale &scale);
// The rectangle DrawLogo fills: trunc(158 × m_fScaleX) × trunc(26 × m_fScaleY) at (x, y).
QRect LogoRect(int base, int x, int y, const DisplayScale &scale);

// Decodes the images of the application icon on a thread of its own;
// ApplicationIcon takes them. Call once, after the QApplication is made.
void DecodeApplicationIconAhead();

// The application icon, resource 127, with all its sizes.
QIcon ApplicationIcon();

// Gives WIDGET the look's surface and control colours: its background is
// filled with DIALOG_BACK_COLOR, and it and the labels, check boxes and
// other static text inside it draw white text on that grey. Other colour
// roles (edit fields, views, scroll bars) are left as they were.
void ApplyDialogColours(QWidget *widget);

// Fills RECT with DIALOG_BACK_COLOR.
void EraseBackground(QPainter &painter, const QRect &rect);

// The painting of a minimized window: the background erased and the icon at
// its 32-pixel size centred in CLIENT.
void PaintMinimized(QPainter &painter, const QRect &client, const QIcon &icon);

} // namespace DialogLook

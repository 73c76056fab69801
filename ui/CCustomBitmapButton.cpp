/*
 * Draws a push button from a bitmap face and keeps the flags that decide which marks go over it.
 * Mouse, focus and enabled-state events change those flags, and two predicates combine them with
 * the button's live state. Painting asks the same predicates, so what they report and what is
 * drawn agree. Loading the faces fixes the size, to which the outline and caption are then fitted.
 * The event handlers end in QPushButton's own, which do the pressing and clicking.
 */
#include "ui/CCustomBitmapButton.h"

#include "ui/DialogLook.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>

namespace {
Q_LOGGING_CATEGORY(lcButton, "custombitmapbutton", QtInfoMsg)

// The room a caption leaves on either side of the face, at 96 DPI.
constexpr int kCaptionMargin = 5;

// The hover face reduced to its outline: stretched to SIZE, every black
// pixel made transparent.
QImage outlineOverlay(int hoverBitmap, const QSize &size)
{
    const QImage hover = DialogLook::LoadImage("BITMAP", hoverBitmap);
    if (hover.isNull() || size.isEmpty())
        return {};
    // ARGB32 gives each pixel an alpha to clear and lets a scan line be edited as QRgb values.
    QImage overlay = hover.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < overlay.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(overlay.scanLine(y));
        // The mask ignores alpha: 0xFF000000 becomes 0, fully transparent, while 0xFF010101 stays
        // opaque. Only exact black goes, so edge pixels blended by the smooth scaling remain.
        for (int x = 0; x < overlay.width(); ++x)
            if ((line[x] & 0x00FFFFFFu) == 0)
                line[x] = 0;
    }
    return overlay;
}
} // namespace

CCustomBitmapButton::CCustomBitmapButton(QWidget *parent)
    : QPushButton(parent)
    , m_scale(DisplayScale::FromScreen())
{
    // Without tracking, Qt sends move events only while a mouse button is held.
    setMouseTracking(true);
}

// A normal face that cannot be loaded leaves the current size alone, but the numbers are stored
// all the same.
int CCustomBitmapButton::LoadFaceBitmaps(int normal, int pressed, int focus, int disabled, int hover)
{
    m_nNormalBitmapID = normal;
    m_nPressedBitmapID = pressed;
    m_nFocusBitmapID = focus;
    m_nDisabledBitmapID = disabled;
    m_nHoverBitmapID = hover;
    const QSize size = FaceSize();
    if (!size.isEmpty())
        setFixedSize(size); // keeps the top-left corner
    update();
    return 1;
}

void CCustomBitmapButton::SetCaption(const QString &text)
{
    m_strCaption = text;
    setText(text);
    setAccessibleName(text);
}

bool CCustomBitmapButton::IsOutlineShown() const
{
    return m_nHoverBitmapID != 0 && isEnabled() && !isDown() && (m_bHoverShown || m_bJustReleased);
}

bool CCustomBitmapButton::IsFocusMarkShown() const
{
    return m_bKeyboardFocus && hasFocus() && isEnabled();
}

// The extra 1 on the right and bottom allows for the outline being drawn one pixel past the
// rectangle. On a 100-pixel-wide face at 96 DPI the lines fall on columns 4 and 95, leaving four
// pixels free on each side.
QRect CCustomBitmapButton::FocusMarkRect() const
{
    // Four pixels inside the face at 96 DPI, clear of the rounded corners
    // and of the hover outline.
    return rect().adjusted(m_scale.X(4), m_scale.Y(4), -m_scale.X(4) - 1, -m_scale.Y(4) - 1);
}

QSize CCustomBitmapButton::FaceSize() const
{
    const QImage face = DialogLook::LoadImage("BITMAP", m_nNormalBitmapID);
    if (face.isNull())
        return {};
    return m_scale.Size(face.width(), face.height());
}

QSize CCustomBitmapButton::sizeHint() const
{
    const QSize size = FaceSize();
    return size.isEmpty() ? QPushButton::sizeHint() : size;
}

QSize CCustomBitmapButton::minimumSizeHint() const
{
    return sizeHint();
}

void CCustomBitmapButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    DialogLook::DrawScaledImage(painter, "BITMAP", m_nNormalBitmapID, 0, 0, m_scale);
    if (IsOutlineShown())
        painter.drawImage(0, 0, outlineOverlay(m_nHoverBitmapID, size()));
    if (IsFocusMarkShown()) {
        painter.save();
        QPen pen(QColor(DIALOG_TEXT_COLOR), qMax(1, m_scale.X(1)), Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(FocusMarkRect(), m_scale.X(3), m_scale.Y(3));
        painter.restore();
    }
    painter.setPen(QColor(isEnabled() ? DIALOG_TEXT_COLOR : DIALOG_BACK_COLOR));
    // A caption longer than the face (another language's) is drawn
    // narrower, clear of the rounded ends.
    painter.setFont(DialogLook::FitFont(font(), m_strCaption, width() - 2 * m_scale.X(kCaptionMargin)));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_strCaption);
}

// The pending flag makes this act once per visit, so further moves cause no repaint. On a disabled
// button it stays set, and the outline can still appear after enabling.
void CCustomBitmapButton::OnMouseMove()
{
    if (m_bHoverPending && m_nHoverBitmapID != 0 && isEnabled()) {
        qCDebug(lcButton, "OnMouseMove for button");
        m_bHoverPending = false;
        m_bHoverShown = true;
        update();
    }
}

void CCustomBitmapButton::OnMouseLeave()
{
    m_bHoverPending = true;
    m_bHoverShown = false;
    m_bJustReleased = false;
    update();
}

void CCustomBitmapButton::mouseMoveEvent(QMouseEvent *event)
{
    // While a button is held, moves keep arriving from outside the face; those must not show the
    // outline.
    if (rect().contains(event->position().toPoint()))
        OnMouseMove();
    QPushButton::mouseMoveEvent(event);
}

void CCustomBitmapButton::enterEvent(QEnterEvent *event)
{
    OnMouseMove();
    QPushButton::enterEvent(event);
}

void CCustomBitmapButton::leaveEvent(QEvent *event)
{
    OnMouseLeave();
    QPushButton::leaveEvent(event);
}

void CCustomBitmapButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Set before the base call, which emits clicked: a slot that disables the button then clears
    // the flag through changeEvent. Set afterwards, it would survive and show the outline on
    // enabling.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_bJustReleased = true;
    QPushButton::mouseReleaseEvent(event);
}

void CCustomBitmapButton::focusInEvent(QFocusEvent *event)
{
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        m_bKeyboardFocus = true;
        break;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
        break; // the window came back: the mark comes back with it, if it was shown
    // Any other reason, such as a mouse click or a plain setFocus(), hides the mark.
    default:
        m_bKeyboardFocus = false;
        break;
    }
    QPushButton::focusInEvent(event);
}

void CCustomBitmapButton::focusOutEvent(QFocusEvent *event)
{
    // The flag outlives a switch of window or a popup; meanwhile hasFocus() in IsFocusMarkShown
    // keeps the mark hidden.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        m_bKeyboardFocus = false;
    QPushButton::focusOutEvent(event);
}

void CCustomBitmapButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        // A disabled button shows no outline; once enabled again it shows
        // one at the next move of the pointer over it.
        m_bHoverPending = true;
        m_bHoverShown = false;
        m_bJustReleased = false;
    }
    QPushButton::changeEvent(event);
}

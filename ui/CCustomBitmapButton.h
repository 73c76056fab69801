#pragma once

#include <QPushButton>
#include <QString>

#include "ui/DisplayScale.h"

// The push button of the utility's look: the normal face bitmap stretched by
// the display scale, the caption centred on it in the button's font (white;
// DIALOG_BACK_COLOR when disabled), and a white outline (the non-black
// pixels of the hover face) while the pointer is over the enabled button and
// after a click. The button's size always follows the face,
// trunc(width × m_fScaleX) × trunc(height × m_fScaleY), whatever it was
// created or placed with; its top-left corner stays where the owner put it.
//
// Set up in this order: LoadFaceBitmaps, SetCaption, setFont. The button takes
// keyboard focus with Tab and is pressed with Space (and Enter when it is a
// dialog's default button). Once the focus has come to it from the keyboard
// it shows a focus mark, a dotted white rounded frame inside the face, until
// the focus leaves or a click takes it; the pushed state has no look of its
// own. Its caption is also its text() and its accessible name.
class CCustomBitmapButton : public QPushButton
{
    Q_OBJECT

public:
    explicit CCustomBitmapButton(QWidget *parent = nullptr);

    // The faces, as BITMAP resource numbers: the normal face is drawn, the
    // hover face's non-black pixels make the outline (0: never an outline).
    // Pressed, focus and disabled faces are kept but not drawn. Returns 1.
    int LoadFaceBitmaps(int normal, int pressed, int focus, int disabled, int hover);
    // The text drawn on the button.
    void SetCaption(const QString &text);
    QString Caption() const { return m_strCaption; }

    // True while the outline is drawn (pointer over the enabled button, or
    // just released on it).
    bool IsOutlineShown() const;
    // True while the focus mark is drawn (focus came from the keyboard).
    bool IsFocusMarkShown() const;
    // The rectangle the focus mark is drawn on, in the button's pixels.
    QRect FocusMarkRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // The first move over the enabled button shows the outline.
    void OnMouseMove();
    void OnMouseLeave();
    QSize FaceSize() const;

    bool m_bHoverPending = true;  // the outline is still to be shown at the next move
    bool m_bHoverShown = false;   // the outline is shown until the pointer leaves
    bool m_bJustReleased = false; // the left button was released over the button
    bool m_bKeyboardFocus = false; // the focus came with Tab, Shift+Tab or a shortcut
    int m_nHoverBitmapID = 0;
    int m_nNormalBitmapID = 0;
    int m_nPressedBitmapID = 0;
    int m_nFocusBitmapID = 0;
    int m_nDisabledBitmapID = 0;
    QString m_strCaption;
    DisplayScale m_scale;
};

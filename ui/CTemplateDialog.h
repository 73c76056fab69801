#pragma once

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <map>

#include "ui/DialogTemplate.h"
#include "ui/DisplayScale.h"

// Results of a dialog's modal run.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// The base of the utility's dialogs: a fixed-size window built from a
// DialogTemplate, with the look's grey surface and white label text, the
// application icon, and child controls placed at dialog-unit rectangles and
// found again by their control id.
//
// The display scale is read once, when the dialog is constructed. A subclass
// creates its controls in its constructor (AddControl) and fills them in
// OnInitDialog, which runs once, just before the dialog is first shown: the
// caller configures the object in between. Esc and the close box end the
// dialog with IDCANCEL, accept() with IDOK.
class CTemplateDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CTemplateDialog(const DialogTemplate &dialogTemplate, QWidget *parent = nullptr);

    // Runs the dialog modally; returns the code it was ended with (IDOK,
    // IDCANCEL or a code given to EndDialog).
    int DoModal();
    // Ends the dialog with RESULT.
    void EndDialog(int result);

    // The control placed with ID, or null.
    QWidget *GetDlgItem(int id) const;
    const DisplayScale &Scale() const { return m_scale; }
    const DialogTemplate &Template() const { return m_template; }
    // A dialog-unit rectangle in this dialog's pixels.
    QRect MapDialogRect(int x, int y, int cx, int cy) const;

    void setVisible(bool visible) override;
    void accept() override; // IDOK
    void reject() override; // IDCANCEL

protected:
    // Called once, before the dialog is first shown.
    virtual void OnInitDialog();

    // Makes CONTROL a child with control id ID at the dialog-unit rectangle
    // (x, y, cx, cy) and returns it.
    template <class T>
    T *AddControl(int id, T *control, int x, int y, int cx, int cy)
    {
        PlaceControl(id, control, x, y, cx, cy);
        return control;
    }
    void PlaceControl(int id, QWidget *control, int x, int y, int cx, int cy);

    // While minimized: the look's minimized painting. The background is
    // otherwise filled by the widget itself (DIALOG_BACK_COLOR).
    void paintEvent(QPaintEvent *event) override;

    DisplayScale m_scale;
    QIcon m_hIcon;

private:
    DialogTemplate m_template;
    std::map<int, QPointer<QWidget>> m_controls;
    bool m_bInitialised = false;
};

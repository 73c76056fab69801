/*
 * Turns a DialogTemplate into a fixed-size Qt dialog: the constructor maps the template's style to
 * window flags and its size to pixels, using a scale kept for the dialog's life. Controls placed
 * later go through the same scale and are recorded by id. The first showing runs OnInitDialog, and
 * both accept() and reject() pass through EndDialog, whose code becomes DoModal's return value.
 */
#include "ui/CTemplateDialog.h"

#include "ui/DialogLook.h"

#include <QGuiApplication>
#include <QPainter>

namespace {

Qt::WindowFlags flagsFor(int style)
{
    Qt::WindowFlags flags = (style & DialogTemplate::AppWindow) ? Qt::Window : Qt::Dialog;
    // The SystemMenu bit has no effect without Caption: a frameless window gets no close box.
    if (!(style & DialogTemplate::Caption))
        return flags | Qt::FramelessWindowHint;
    // CustomizeWindowHint switches off Qt's default title bar buttons, so the close box appears
    // only when SystemMenu asks for it below.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (style & DialogTemplate::SystemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return flags;
}

} // namespace

CTemplateDialog::CTemplateDialog(const DialogTemplate &dialogTemplate, QWidget *parent)
    : QDialog(parent, flagsFor(dialogTemplate.nStyle))
    , m_scale(DisplayScale::FromScreen())
    // The application's icon, made once at the start; a dialog shown
    // without it (the tests) makes its own.
    , m_hIcon(QGuiApplication::windowIcon().isNull() ? DialogLook::ApplicationIcon() : QGuiApplication::windowIcon())
    , m_template(dialogTemplate)
{
    setWindowTitle(m_template.strCaption);
    setWindowIcon(m_hIcon);
    setFixedSize(m_template.PixelSize(m_scale));
    DialogLook::ApplyDialogColours(this);
}

int CTemplateDialog::DoModal()
{
    return exec();
}

void CTemplateDialog::EndDialog(int result)
{
    done(result);
}

QWidget *CTemplateDialog::GetDlgItem(int id) const
{
    const auto it = m_controls.find(id);
    // The map holds QPointers, so a control deleted since it was placed also gives null.
    return it == m_controls.end() ? nullptr : it->second.data();
}

QRect CTemplateDialog::MapDialogRect(int x, int y, int cx, int cy) const
{
    return DialogTemplate::MapDialogRect(x, y, cx, cy, m_scale);
}

void CTemplateDialog::setVisible(bool visible)
{
    if (visible && !m_bInitialised) {
        // Set before the call, so that a show made from within OnInitDialog does not run it again.
        m_bInitialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CTemplateDialog::accept()
{
    EndDialog(IDOK);
}

void CTemplateDialog::reject()
{
    EndDialog(IDCANCEL);
}

void CTemplateDialog::OnInitDialog()
{
}

void CTemplateDialog::PlaceControl(int id, QWidget *control, int x, int y, int cx, int cy)
{
    if (control->parentWidget() != this)
        control->setParent(this);
    control->setGeometry(MapDialogRect(x, y, cx, cy));
    m_controls[id] = control;
}

void CTemplateDialog::paintEvent(QPaintEvent *event)
{
    if (isMinimized()) {
        QPainter painter(this);
        DialogLook::PaintMinimized(painter, rect(), m_hIcon);
        return;
    }
    QDialog::paintEvent(event);
}

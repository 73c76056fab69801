#pragma once

#include <QFont>
#include <QImage>
#include <QString>

#include "ui/CTemplateDialog.h"
#include "headset/MessageKind.h"

class CCustomBitmapButton;
class QLabel;

// The utility's modal message: an icon, a bold first line, a second line
// and OK, with CANCEL when asked for. The caller picks the message with
// SetMessageKind (and SetFailureReason for MSG_UPGRADE_FAILURE), sets
// m_bShowCancel to offer CANCEL, and runs DoModal: IDOK when OK was pressed,
// IDCANCEL for CANCEL, Esc or the close box.
class CMessageDlg : public CTemplateDialog
{
    Q_OBJECT

public:
    // Control ids of template 136.
    enum { IDC_TITLE = 1000, IDC_DETAIL = 1001, IDC_ICON = 1002 };

    explicit CMessageDlg(QWidget *parent = nullptr);

    void SetMessageKind(MessageKind kind);
    void SetFailureReason(FailureReason reason);
    // A line after the second that says what to do, where the failure has
    // a remedy of its own (a command that removes what stood in the way).
    void SetNextStep(const QString &nextStep);

    // Non-zero: the CANCEL button is shown.
    int m_bShowCancel = 0;

    // The dialog template: 348 × 111 units, caption, system menu.
    static DialogTemplate Template136();

protected:
    void OnInitDialog() override;
    void timerEvent(QTimerEvent *event) override;

private:
    // Moves the buttons below a text that would reach under them, and grows
    // the dialog to hold them and the text.
    void MakeRoomForText();

    QImage m_IconBitmap;
    QLabel *m_pIcon = nullptr;
    QLabel *m_pTitle = nullptr;
    QLabel *m_pDetail = nullptr;
    QString m_strTitle;
    QString m_strDetail;
    QString m_strNextStep;
    QFont m_TextFont;
    QFont m_HeadingFont;
    FailureReason m_nFailureReason{};
    CCustomBitmapButton *m_pOkButton = nullptr;
    CCustomBitmapButton *m_pCancelButton = nullptr;
    MessageKind m_nMessageKind = MessageKind::MSG_INSTALL_WARNING;
    int m_nTimer = 0;
};

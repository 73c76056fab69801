#pragma once

#include "ui/CTemplateDialog.h"

#include <QFont>

class CCustomBitmapButton;
class QCheckBox;
class QLabel;
class QTextBrowser;
class QUrl;

// The first window: the end-user agreement in a scrollable view, with the
// utility's title and version above it. OK stays disabled until the box
// beside "I agree…" is ticked; OK accepts (IDOK), CANCEL or Esc declines
// (IDCANCEL).
class CEULADlg : public CTemplateDialog
{
    Q_OBJECT

public:
    // Control ids of template 103.
    enum { IDC_AGREE_CHECK = 1005, IDC_TITLE = 1006, IDC_VERSION = 1007, IDC_AGREEMENT = 1008, IDC_AGREE_TEXT = 1009 };

    explicit CEULADlg(QWidget *parent = nullptr);

    // The dialog template: 338 × 331 units, no caption or border.
    static DialogTemplate Template103();

    CCustomBitmapButton *OkButton() const { return m_OkButton; }
    CCustomBitmapButton *CancelButton() const { return m_CancelButton; }
    QCheckBox *AgreeCheck() const { return m_pAgreeCheck; }
    QTextBrowser *AgreementView() const { return m_AgreementView; }

protected:
    void OnInitDialog() override;
    void paintEvent(QPaintEvent *event) override;

private:
    void OnAgreeClicked();
    void OnLinkClicked(const QUrl &url);
    void LoadAgreement();
    void PlaceAgreeText();
    // LABEL widened to its text and SLACK pixels more, up to the black
    // frame, and its font narrowed when the frame is nearer than that.
    void FitToFrame(QLabel *label, int slack);

    QFont m_SmallTextFont;
    QFont m_HeadingFont;
    CCustomBitmapButton *m_OkButton = nullptr;
    CCustomBitmapButton *m_CancelButton = nullptr;
    QCheckBox *m_pAgreeCheck = nullptr;
    QLabel *m_pTitle = nullptr;
    QLabel *m_pVersion = nullptr;
    QLabel *m_pAgreeText = nullptr;
    QTextBrowser *m_AgreementView = nullptr;
};

#pragma once

#include "ui/CTemplateDialog.h"

#include <QFont>

class CCommands;
class QLabel;
class QProgressBar;

// The modal window shown while firmware is installed. It starts the
// download worker when it opens, moves its bar with the worker's progress
// and ends when the worker reports the outcome: IDOK for success, otherwise
// the DownloadResult plus 1. It cannot be cancelled while the worker runs.
class CProgressDlg : public CTemplateDialog
{
    Q_OBJECT

public:
    enum { IDC_PROGRESS = 1003, IDC_STATUS = 1004 };

    CProgressDlg(CCommands *commands, QWidget *parent = nullptr);
    ~CProgressDlg() override;

    // The dialog template: 348 × 111 units, caption, no system menu.
    static DialogTemplate Template138();

    QProgressBar *ProgressBar() const { return m_Progress; }

    void reject() override;

protected:
    void OnInitDialog() override;
    bool event(QEvent *event) override;

private:
    // STEPS units of work done since the last message.
    void OnProgressStep(unsigned steps);
    void OnProgressRange(unsigned total);
    void OnProgressDone(unsigned result);

    CCommands *m_pCommands;
    QLabel *m_pStatus = nullptr;
    QProgressBar *m_Progress = nullptr;
    QFont m_StatusFont;
    int m_nStep = 10;
    bool m_bRunning = false;
};

#pragma once

#include "headset/UpdateOutcome.h"
#include "ui/CTemplateDialog.h"

#include <QFont>

class HeadsetUpdate;
class QLabel;
class QProgressBar;

// The modal window shown while firmware is installed. It starts the
// headset's update when it opens, moves its bar with the download's progress
// and ends when the update reports its outcome (after the download and the
// reading that checks it): IDOK for an installed update, otherwise IDCANCEL,
// with Result() telling what failed. It cannot be cancelled while the update
// runs.
class CProgressDlg : public CTemplateDialog
{
    Q_OBJECT

public:
    enum { IDC_PROGRESS = 1003, IDC_STATUS = 1004 };

    // UPDATE installs what its last reading found due.
    explicit CProgressDlg(HeadsetUpdate *update, QWidget *parent = nullptr);
    ~CProgressDlg() override;

    // The dialog template: 348 × 111 units, caption, no system menu.
    static DialogTemplate Template138();

    QProgressBar *ProgressBar() const { return m_Progress; }
    HeadsetUpdate *Update() const { return m_pUpdate; }
    // How the update ended, once the dialog has.
    UpdateOutcome Result() const { return m_result; }

    void reject() override;

protected:
    void OnInitDialog() override;

private:
    // STEPS units of work done since the last report.
    void OnProgressStep(unsigned steps);
    void OnProgressRange(unsigned total);
    void OnProgressDone(UpdateOutcome outcome);

    HeadsetUpdate *m_pUpdate;
    UpdateOutcome m_result = UpdateOutcome::CommunicationFailure;
    QLabel *m_pStatus = nullptr;
    QProgressBar *m_Progress = nullptr;
    QFont m_StatusFont;
    int m_nStep = 10;
    bool m_bRunning = false;
};

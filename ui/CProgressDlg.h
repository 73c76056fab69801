#pragma once

#include "headset/DownloadResult.h"
#include "headset/UpdatePlan.h"
#include "ui/CTemplateDialog.h"

#include <QFont>
#include <array>
#include <cstdint>
#include <memory>

class CCommands;
class FirmwareDownload;
class QLabel;
class QProgressBar;

// The modal window shown while firmware is installed. It starts the
// download when it opens, moves its bar with the download's progress and
// ends when the download reports its result: IDOK for success, otherwise
// IDCANCEL, with Result() telling what failed. It cannot be cancelled while
// the download runs.
class CProgressDlg : public CTemplateDialog
{
    Q_OBJECT

public:
    enum { IDC_PROGRESS = 1003, IDC_STATUS = 1004 };

    // The download installs what PLAN says through COMMANDS; a new DSP image
    // is given NEWDSPVERSIONBYTES.
    CProgressDlg(CCommands *commands, const UpdatePlan &plan,
                 const std::array<std::uint8_t, 4> &newDspVersionBytes, QWidget *parent = nullptr);
    ~CProgressDlg() override;

    // The dialog template: 348 × 111 units, caption, no system menu.
    static DialogTemplate Template138();

    QProgressBar *ProgressBar() const { return m_Progress; }
    FirmwareDownload *Download() const { return m_download.get(); }
    // How the download ended, once the dialog has.
    DownloadResult Result() const { return m_result; }

    void reject() override;

protected:
    void OnInitDialog() override;

private:
    // STEPS units of work done since the last report.
    void OnProgressStep(unsigned steps);
    void OnProgressRange(unsigned total);
    void OnProgressDone(DownloadResult result);

    std::unique_ptr<FirmwareDownload> m_download;
    UpdatePlan m_plan;
    std::array<std::uint8_t, 4> m_NewDspVersionBytes;
    DownloadResult m_result = DownloadResult::Success;
    QLabel *m_pStatus = nullptr;
    QProgressBar *m_Progress = nullptr;
    QFont m_StatusFont;
    int m_nStep = 10;
    bool m_bRunning = false;
};

#include "ui/CProgressDlg.h"

#include "headset/FirmwareDownload.h"
#include "ui/DialogLook.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

#include <algorithm>

DialogTemplate CProgressDlg::Template138()
{
    DialogTemplate t;
    t.nId = 138;
    t.strCaption = QStringLiteral("Sundrift Firmware Update Utility");
    t.cx = 348;
    t.cy = 111;
    t.nStyle = DialogTemplate::Caption;
    return t;
}

CProgressDlg::CProgressDlg(CCommands *commands, const UpdatePlan &plan,
                           const std::array<std::uint8_t, 4> &newDspVersionBytes, QWidget *parent)
    : CTemplateDialog(Template138(), parent), m_download(std::make_unique<FirmwareDownload>(*commands)),
      m_plan(plan), m_NewDspVersionBytes(newDspVersionBytes)
{
    m_pStatus = AddControl(IDC_STATUS, new QLabel(QStringLiteral("Installing Firmware Updates ..."), this), 41, 26,
                           225, 13);
    m_Progress = AddControl(IDC_PROGRESS, new QProgressBar(this), 39, 44, 274, 14);
    m_Progress->setTextVisible(false);
    // The bar is read with the status line's words and its value.
    m_Progress->setAccessibleName(m_pStatus->text());

    connect(m_download.get(), &FirmwareDownload::RangeSet, this, &CProgressDlg::OnProgressRange);
    connect(m_download.get(), &FirmwareDownload::Stepped, this, &CProgressDlg::OnProgressStep);
    connect(m_download.get(), &FirmwareDownload::Finished, this, &CProgressDlg::OnProgressDone);
}

// The download waits for its worker as it goes.
CProgressDlg::~CProgressDlg() = default;

void CProgressDlg::OnInitDialog()
{
    // 18 points for the screen's vertical resolution.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int dpiY = screen ? qRound(screen->logicalDotsPerInchY()) : 96;
    m_StatusFont = QFont(QStringLiteral("Segoe UI"));
    m_StatusFont.setPixelSize(DialogLook::MulDiv(dpiY, 180, 720));
    m_StatusFont.setHintingPreference(QFont::PreferNoHinting);
    m_pStatus->setFont(m_StatusFont);
    // The template's rectangle is lower than a line of this font and, with
    // the face that stands in for the layout's, narrower than the text: the
    // label grows about its middle (the text stays where it was) and to the
    // right, instead of clipping the descenders and the last dot.
    const QFontMetrics metrics(m_StatusFont);
    const QRect rect = m_pStatus->geometry();
    const int height = std::max(rect.height(), metrics.height());
    const int width = std::max(rect.width(), metrics.horizontalAdvance(m_pStatus->text()) + metrics.averageCharWidth());
    m_pStatus->setGeometry(rect.left(), rect.center().y() - (height - 1) / 2, width, height);

    m_Progress->setRange(0, 100);
    m_Progress->setValue(0);

    // A download that cannot start reports a failure all the same.
    m_download->StartDownloadThread(m_plan, m_NewDspVersionBytes);
    m_bRunning = true;
}

void CProgressDlg::reject()
{
    // Esc and the like cannot stop a download half way.
    if (m_bRunning)
        return;
    CTemplateDialog::reject();
}

void CProgressDlg::OnProgressRange(unsigned total)
{
    m_nStep = 1;
    m_Progress->setRange(0, static_cast<int>(total & 0xFFFF));
    m_Progress->setValue(0);
}

void CProgressDlg::OnProgressStep(unsigned steps)
{
    // Past the end of the range the bar starts again from the beginning.
    int next = m_Progress->value();
    for (unsigned i = 0; i < steps; ++i) {
        next += m_nStep;
        if (next > m_Progress->maximum())
            next = m_Progress->minimum() + (next - m_Progress->maximum() - 1);
    }
    m_Progress->setValue(next);
}

void CProgressDlg::OnProgressDone(DownloadResult result)
{
    // Only the first result, and one the download can give, ends the dialog.
    if (!m_bRunning)
        return;
    switch (result) {
    case DownloadResult::Success:
    case DownloadResult::DspFailure:
    case DownloadResult::McuFailure:
    case DownloadResult::Disconnected:
    case DownloadResult::Busy: break;
    default: return;
    }
    m_result = result;
    m_bRunning = false;
    EndDialog(result == DownloadResult::Success ? IDOK : IDCANCEL);
}

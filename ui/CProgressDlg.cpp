#include "ui/CProgressDlg.h"

#include "headset/CCommands.h"
#include "headset/DownloadResult.h"
#include "ui/DialogLook.h"
#include "ui/SleepInhibitor.h"
#include "usb/PrivateMessage.h"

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

CProgressDlg::CProgressDlg(CCommands *commands, QWidget *parent)
    : CTemplateDialog(Template138(), parent), m_pCommands(commands)
{
    m_pStatus = AddControl(IDC_STATUS, new QLabel(QStringLiteral("Installing Firmware Updates ..."), this), 41, 26,
                           225, 13);
    m_Progress = AddControl(IDC_PROGRESS, new QProgressBar(this), 39, 44, 274, 14);
    m_Progress->setTextVisible(false);
    // The bar is read with the status line's words and its value.
    m_Progress->setAccessibleName(m_pStatus->text());
}

CProgressDlg::~CProgressDlg()
{
    // The worker posts to this window up to its last message: it must have
    // ended before the window goes.
    if (m_pCommands)
        m_pCommands->WaitForDownloadThread();
}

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

    // The machine must not suspend while firmware is written; the lock
    // ends with the dialog, which ends with the download.
    auto *inhibitor = new SleepInhibitor(this);
    inhibitor->Take();
    connect(this, &QDialog::finished, inhibitor, &SleepInhibitor::Release);

    m_pCommands->SetProgressWindow(this);
    if (!m_pCommands->StartDownloadThread()) {
        // Nothing was sent: report the first processor that would have been
        // updated as failed, rather than waiting for a result that never comes.
        const int result = m_pCommands->m_bUpdateDSP ? DOWNLOAD_DSP_FAILURE : DOWNLOAD_MCU_FAILURE;
        QCoreApplication::postEvent(this, new PrivateMessage(WM_PROGRESS_DONE, result));
    }
    m_bRunning = true;
}

void CProgressDlg::reject()
{
    // Esc and the like cannot stop a download half way.
    if (m_bRunning)
        return;
    CTemplateDialog::reject();
}

bool CProgressDlg::event(QEvent *event)
{
    if (event->type() > static_cast<QEvent::Type>(PrivateMessage::kBase)) {
        auto *message = static_cast<PrivateMessage *>(event);
        switch (message->Message()) {
        case WM_PROGRESS_STEP: OnProgressStep(static_cast<unsigned>(message->WParam())); return true;
        case WM_PROGRESS_DONE: OnProgressDone(static_cast<unsigned>(message->WParam())); return true;
        case WM_PROGRESS_RANGE: OnProgressRange(static_cast<unsigned>(message->WParam())); return true;
        default: break;
        }
    }
    return CTemplateDialog::event(event);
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
    // The worker may post the next steps now.
    m_pCommands->ProgressStepsShown();
}

void CProgressDlg::OnProgressDone(unsigned result)
{
    if (result > DOWNLOAD_DISCONNECTED)
        return;
    // The worker returns right after its last message.
    m_pCommands->WaitForDownloadThread();
    m_bRunning = false;
    EndDialog(static_cast<int>(result) + 1);
}

#include "ui/CProgressDlg.h"

#include "headset/HeadsetUpdate.h"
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
    t.strCaption = tr("Sundrift Firmware Update Utility");
    t.cx = 348;
    t.cy = 111;
    t.nStyle = DialogTemplate::Caption;
    return t;
}

CProgressDlg::CProgressDlg(HeadsetUpdate *update, QWidget *parent)
    : CTemplateDialog(Template138(), parent), m_pUpdate(update)
{
    m_pStatus = AddControl(IDC_STATUS, new QLabel(tr("Installing Firmware Updates ..."), this), 41, 26,
                           225, 13);
    m_Progress = AddControl(IDC_PROGRESS, new QProgressBar(this), 39, 44, 274, 14);
    m_Progress->setTextVisible(false);
    // The bar is read with the status line's words and its value.
    m_Progress->setAccessibleName(m_pStatus->text());

    connect(m_pUpdate, &HeadsetUpdate::RangeSet, this, &CProgressDlg::OnProgressRange);
    connect(m_pUpdate, &HeadsetUpdate::Stepped, this, &CProgressDlg::OnProgressStep);
    connect(m_pUpdate, &HeadsetUpdate::Finished, this, &CProgressDlg::OnProgressDone);
}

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
    // right, instead of clipping the descenders and the last dot; as far as
    // the dialog's edge, as far from it as the label is from the left one.
    // A longer text than that (another language's) is drawn narrower.
    const QFontMetrics metrics(m_StatusFont);
    const QRect rect = m_pStatus->geometry();
    const int height = std::max(rect.height(), metrics.height());
    const int room = this->width() - 2 * rect.left();
    const int needed = metrics.horizontalAdvance(m_pStatus->text()) + metrics.averageCharWidth();
    const int width = std::min(std::max(rect.width(), needed), room);
    m_pStatus->setGeometry(rect.left(), rect.center().y() - (height - 1) / 2, width, height);
    if (needed > room)
        m_pStatus->setFont(DialogLook::FitFont(m_StatusFont, m_pStatus->text(), room - metrics.averageCharWidth()));

    m_Progress->setRange(0, 100);
    m_Progress->setValue(0);

    // An update that cannot start reports its outcome all the same.
    m_bRunning = true;
    m_pUpdate->Start();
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

void CProgressDlg::OnProgressDone(UpdateOutcome outcome)
{
    // Only the first outcome, and one the update can give, ends the dialog.
    if (!m_bRunning)
        return;
    const std::vector<UpdateOutcome> &known = OutcomeTable::All();
    if (std::find(known.begin(), known.end(), outcome) == known.end())
        return;
    m_result = outcome;
    m_bRunning = false;
    EndDialog(outcome == UpdateOutcome::Installed ? IDOK : IDCANCEL);
}

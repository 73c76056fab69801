#include "ui/CFirmwareUpdateDlg.h"

#include "headset/CCommands.h"
#include "headset/DeviceText.h"
#include "headset/HeadsetInfo.h"
#include "headset/HeadsetUpdate.h"
#include "ui/CCustomBitmapButton.h"
#include "ui/CMessageDlg.h"
#include "ui/CProgressDlg.h"
#include "ui/DialogLook.h"
#include "ui/MainWindowAccessible.h"

#include <QApplication>
#include <QLabel>
#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

DialogTemplate CFirmwareUpdateDlg::Template102()
{
    DialogTemplate t;
    t.nId = 102;
    t.strCaption = tr("Sundrift Firmware Update Utility");
    t.cx = 427;
    t.cy = 197;
    t.nStyle = DialogTemplate::Caption | DialogTemplate::SystemMenu | DialogTemplate::AppWindow;
    return t;
}

CFirmwareUpdateDlg::CFirmwareUpdateDlg(QWidget *parent) : CTemplateDialog(Template102(), parent)
{
    // A screen reader reads the painted texts through this interface.
    MainWindowAccessible::Install();
}

CFirmwareUpdateDlg::~CFirmwareUpdateDlg()
{
    // The link goes with the update's commands; its workers, if any, have
    // ended.
    m_pUpdate.reset();
}

CCommands *CFirmwareUpdateDlg::Commands() const
{
    return m_pUpdate ? &m_pUpdate->Commands() : nullptr;
}

void CFirmwareUpdateDlg::OnInitDialog()
{
    m_InstallButton = new CCustomBitmapButton(this);
    m_InstallButton->LoadFaceBitmaps(IDB_BUTTON_NORMAL, IDB_BUTTON_PRESSED, 0, IDB_BUTTON_DISABLED, IDB_BUTTON_HOVER);
    m_InstallButton->setGeometry(m_scale.Rect(475, 265, 610, 298));
    m_InstallButton->SetCaption(tr("Install Update"));
    m_SmallTextFont = DialogLook::SmallTextFont(m_scale);
    m_TextFont = DialogLook::TextFont(m_scale);
    m_InstallButton->setFont(m_SmallTextFont);
    // Nothing can be installed before a reading has found an update.
    m_InstallButton->setEnabled(false);
    connect(m_InstallButton, &QPushButton::clicked, this, &CFirmwareUpdateDlg::OnInstallUpdate);

    m_pUpdate = std::make_unique<HeadsetUpdate>();
    // Every install goes on record in the user's update history; when it
    // cannot be, the window says so (the install itself goes on).
    m_pUpdate->KeepRecords(QStringLiteral("windows"));
    connect(m_pUpdate.get(), &HeadsetUpdate::RecordTrouble, this, &CFirmwareUpdateDlg::ShowRecordNotice);
    const bool connected = m_pUpdate->Connect();
    // The link tells of the headset arriving and leaving while its
    // notifications are switched on, and waits until this window has handled
    // it.
    connect(m_pUpdate.get(), &HeadsetUpdate::HeadsetReady, this, &CFirmwareUpdateDlg::OnHeadsetReady,
            Qt::DirectConnection);
    connect(m_pUpdate.get(), &HeadsetUpdate::HeadsetMissing, this, &CFirmwareUpdateDlg::OnHeadsetMissing,
            Qt::DirectConnection);
    // The first reading (or the request for the headset) once the window
    // is up.
    if (connected)
        QMetaObject::invokeMethod(this, &CFirmwareUpdateDlg::OnHeadsetReady, Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(this, &CFirmwareUpdateDlg::OnHeadsetMissing, Qt::QueuedConnection);
}

void CFirmwareUpdateDlg::ShowRecordNotice(const QString &problem)
{
    // Left of the button, under the panels; made the first time an install
    // cannot be put on record (a screen reader finds it from then on).
    const QRect room = m_scale.Rect(40, 252, 465, 310);
    if (!m_pRecordNotice) {
        m_pRecordNotice = new QLabel(this);
        m_pRecordNotice->setFont(m_SmallTextFont);
        m_pRecordNotice->setWordWrap(true);
        m_pRecordNotice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_pRecordNotice->setTextFormat(Qt::PlainText);
        QPalette colours = m_pRecordNotice->palette();
        colours.setColor(QPalette::WindowText, QColor(DIALOG_TEXT_COLOR));
        m_pRecordNotice->setPalette(colours);
    }
    m_pRecordNotice->setText(tr("This install is not on record: %1").arg(problem));
    m_pRecordNotice->setToolTip(problem);
    // A reason longer than the room under the panels (the history names its
    // file, and other languages run longer) makes the label and the window
    // taller, the same margin below it; the window takes its template's size
    // again when the notice goes.
    QRect notice = room;
    notice.setHeight(std::max(room.height(), m_pRecordNotice->heightForWidth(room.width())));
    m_pRecordNotice->setGeometry(notice);
    const QSize size = Template().PixelSize(m_scale);
    setFixedSize(size.width(), std::max(size.height(), notice.bottom() + 1 + size.height() - (room.bottom() + 1)));
    m_pRecordNotice->show();
}

void CFirmwareUpdateDlg::HideRecordNotice()
{
    if (!m_pRecordNotice)
        return;
    m_pRecordNotice->hide();
    setFixedSize(Template().PixelSize(m_scale));
}

int CFirmwareUpdateDlg::HeadsetConnected() const
{
    return m_pUpdate && m_pUpdate->Connected();
}

void CFirmwareUpdateDlg::SetNotifierEnabled(int enabled)
{
    if (m_pUpdate)
        m_pUpdate->SetNotificationsEnabled(enabled);
}

int CFirmwareUpdateDlg::ShowMessage(MessageKind kind, FailureReason reason, bool offerCancel, const QString &nextStep)
{
    CMessageDlg message(this);
    message.SetMessageKind(kind);
    if (kind == MessageKind::MSG_UPGRADE_FAILURE)
        message.SetFailureReason(reason);
    message.SetNextStep(nextStep);
    message.m_bShowCancel = offerCancel ? 1 : 0;
    return message.DoModal();
}

int CFirmwareUpdateDlg::ShowOutcome(UpdateOutcome outcome)
{
    // A headset that is not there is asked for; CANCEL stops asking.
    // A port that could not be locked says what removes the cause; the
    // other messages say what to do in their own lines.
    const MessageKind kind = OutcomeTable::Kind(outcome);
    return ShowMessage(kind, OutcomeTable::Reason(outcome), kind == MessageKind::MSG_HEADSET_NOT_DETECTED,
                       outcome == UpdateOutcome::NoPortLock && m_pUpdate ? m_pUpdate->NextStep() : QString());
}

void CFirmwareUpdateDlg::ShowReading(const HeadsetInfo &info, int answered)
{
    // Only what the headset answered replaces what was shown: a reading that
    // stopped part way leaves the fields after it as they were.
    if (answered >= 1)
        m_szModelNumber = info.Model();
    if (answered >= 2)
        m_szSerialNumber = info.Serial();
    if (answered >= 3) {
        m_info.mcuVersion = info.mcuVersion;
        m_szMcuVersion = info.mcuVersion.Text();
        m_nMcuVersion = info.mcuVersion.Packed();
    }
    for (int slot = 1; slot <= 2 && answered >= 3 + slot; ++slot) {
        const DspImageInfo &image = info.dspImage[slot - 1];
        m_info.dspImage[slot - 1] = image;
        (slot == 1 ? m_szDspImage1Version : m_szDspImage2Version) = image.Text();
        (slot == 1 ? m_nDspImage1Version : m_nDspImage2Version) = image.Compared();
    }
    if (answered >= 5)
        m_info = info;
    m_nDspVersion = m_info.NewestDsp();
}

int CFirmwareUpdateDlg::OnHeadsetReady()
{
    // The queries hold this thread until the headset answers: the pointer
    // says so while they run.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_nReplaceSlot = 0;
    int ok = m_pUpdate->Commands().ParseInstructionsFile(m_manifest);
    if (ok)
        m_nReplaceSlot = m_manifest.ReplaceDigit();
    // A reading stops at its first failed query: it has failed, and each
    // query after it would only wait out a time-out of its own.
    UpdateOutcome failure = UpdateOutcome::CommunicationFailure;
    if (ok && !m_pUpdate->Read(m_manifest)) {
        ok = 0;
        failure = m_pUpdate->Outcome();
    }
    QApplication::restoreOverrideCursor();
    ShowReading(m_pUpdate->Before(), m_pUpdate->Answered());
    // The slot to overwrite ("oldest": the older image's) and the version of
    // the image that stays, which the window shows.
    m_plan = m_pUpdate->Plan();
    m_nReplaceSlot = m_plan.replaceSlot;
    m_szDspVersion = m_plan.shownDspVersion;
    update();

    if (!ok) {
        // Nothing is offered after a failed reading: the button stays
        // disabled until a reading succeeds.
        m_plan.updateDsp = false;
        m_plan.updateMcu = false;
        m_InstallButton->setEnabled(false);
        // A headset that left while it was read is asked for.
        ShowOutcome(HeadsetConnected() && failure != UpdateOutcome::Disconnected ? failure
                                                                                   : UpdateOutcome::NotDetected);
        SetNotifierEnabled(1);
        return 0;
    }

    SetNotifierEnabled(1);
    if (m_plan.Due()) {
        m_InstallButton->setEnabled(true);
        return 0;
    }
    m_InstallButton->setEnabled(false);
    ShowMessage(MessageKind::MSG_UP_TO_DATE);
    return 0;
}

int CFirmwareUpdateDlg::OnHeadsetMissing()
{
    m_InstallButton->setEnabled(false);
    SetNotifierEnabled(0);
    while (!HeadsetConnected()) {
        if (ShowMessage(MessageKind::MSG_HEADSET_NOT_DETECTED, {}, true) != IDOK)
            break;
    }
    if (HeadsetConnected())
        QMetaObject::invokeMethod(this, &CFirmwareUpdateDlg::OnHeadsetReady, Qt::QueuedConnection);
    SetNotifierEnabled(1);
    return 0;
}

void CFirmwareUpdateDlg::OnInstallUpdate()
{
    m_InstallButton->setEnabled(false);
    const int answer = ShowMessage(MessageKind::MSG_INSTALL_WARNING, {}, true);
    // The headset may have left while the warning was open (and been read
    // again if it came back): install only onto a headset that is here, and
    // only what its last reading found due.
    if (answer != IDOK || !HeadsetConnected() || !m_plan.Due()) {
        m_InstallButton->setEnabled(HeadsetConnected() && m_plan.Due());
        return;
    }
    m_InstallButton->setEnabled(false);
    HideRecordNotice();
    // The update installs what the last reading found due, follows this
    // headset alone through its restart and reads it back; the progress
    // dialog runs it.
    UpdateOutcome outcome = UpdateOutcome::CommunicationFailure;
    {
        CProgressDlg progress(m_pUpdate.get(), this);
        progress.DoModal();
        outcome = progress.Result();
    }
    if (m_nTerminateStatus) {
        // Stopped on the way out: on record, not shown.
        m_pUpdate->Conclude();
        QCoreApplication::exit(m_nTerminateStatus);
        return;
    }
    if (m_pUpdate->ReadBack()) {
        // What the headset holds now (the image written in its slot), and
        // what is still due should the user try again.
        ShowReading(m_pUpdate->After(), 5);
        m_plan.updateDsp = m_pUpdate->PlanAfter().updateDsp;
        m_plan.updateMcu = m_pUpdate->PlanAfter().updateMcu;
        m_szDspVersion = m_nReplaceSlot == 1 ? m_szDspImage1Version : m_szDspImage2Version;
        update();
    }
    ShowOutcome(outcome);
    // After a failure the user may try again; after an install not read
    // back, once the headset has been read.
    m_InstallButton->setEnabled(m_pUpdate->MayInstallAgain());
    m_pUpdate->Conclude();
}

void CFirmwareUpdateDlg::Terminate(int status)
{
    m_nTerminateStatus = status;
    // An install is stopped at its next safe point; its end (OnInstallUpdate)
    // ends the program.
    if (m_pUpdate && m_pUpdate->Running()) {
        m_pUpdate->Stop();
        return;
    }
    QCoreApplication::exit(status);
}

std::vector<CFirmwareUpdateDlg::Panel> CFirmwareUpdateDlg::Panels() const
{
    const DisplayScale &s = m_scale;
    // A value has the room from its column to 10 pixels before the panel's
    // right edge, the same margin as on the left.
    auto row = [&s](const QString &label, const QString &value, int left, int valueLeft, int right, int top,
                    int panelRight) {
        return PanelRow{label, value, s.Rect(left, top, right, top + 140),
                        s.Rect(valueLeft, top, panelRight - 10, top + 140)};
    };
    Panel headset{tr("Your Headset Information"), s.Rect(40, 76, 340, 246), s.Rect(50, 86, 340, 226), {}};
    headset.rows = {
        row(tr("Model Number:"), DeviceText::Printable(m_szModelNumber), 50, 190, 340, 116, 340),
        row(tr("Serial Number:"), DeviceText::Printable(m_szSerialNumber), 50, 190, 340, 146, 340),
        row(tr("MCU Firmware:"), m_szMcuVersion, 50, 190, 340, 176, 340),
        row(tr("DSP Firmware:"), m_szDspVersion, 50, 190, 340, 206, 340),
    };
    // Both release values start in one column.
    Panel release{tr("Firmware Updates"), s.Rect(370, 76, 615, 246), s.Rect(380, 86, 595, 226), {}};
    release.rows = {
        row(tr("MCU Firmware:"), m_manifest.m_szNewMcuVersion, 380, 520, 595, 116, 615),
        row(tr("DSP Firmware:"), ShortDspVersion(m_manifest.m_szNewDspVersion), 380, 520, 595, 146, 615),
    };
    return {headset, release};
}

void CFirmwareUpdateDlg::paintEvent(QPaintEvent *event)
{
    if (isMinimized()) {
        CTemplateDialog::paintEvent(event);
        return;
    }
    QPainter dc(this);
    const DisplayScale &s = m_scale;
    // The light frame is one pixel at 96 DPI, scaled like the rest, and as
    // wide on the right as on the left. The stripe, the band and the body
    // reach the frame; the body fills the client area to its bottom edge.
    const int frameX = s.X(1), frameY = s.Y(1);
    const int right = width() - frameX; // exclusive
    auto across = [&](int top, int bottom) { return QRect(QPoint(frameX, top), QPoint(right - 1, bottom - 1)); };

    dc.fillRect(QRect(0, 0, width(), height()), QColor(210, 220, 234));
    dc.fillRect(across(frameY, s.Y(6)), QColor(196, 18, 48));
    const QRect band = across(s.Y(6), s.Y(56));
    dc.fillRect(band, Qt::black);
    DialogLook::DrawLogo(dc, LogoOnBlack, band.left() + s.X(250), band.top() + s.Y(10), s);
    dc.fillRect(across(s.Y(56), height()), QColor(DIALOG_BACK_COLOR));

    auto text = [&](const QString &string, const QRect &r, const QFont &font, const QRect &clip) {
        dc.save();
        dc.setClipRect(clip);
        dc.setFont(font);
        dc.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, string);
        dc.restore();
    };
    dc.setPen(QColor(DIALOG_TEXT_COLOR));
    for (const Panel &panel : Panels()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(panel.rect), 5, 5);
        dc.fillPath(path, QColor(102, 102, 102));
        // A heading longer than its panel (another language's) is drawn
        // narrower, as a label is.
        text(panel.strHeading, panel.headingRect,
             DialogLook::FitFont(m_SmallTextFont, panel.strHeading, panel.headingRect.width()), panel.headingRect);
        for (const PanelRow &row : panel.rows) {
            // A label ends a little before its value's column. Noto Sans,
            // standing in for the layout's face, is wider than it: a label
            // that would reach its value is drawn that much narrower.
            const qreal labelRoom = row.valueRect.left() - row.labelRect.left() - s.X(8);
            text(row.strLabel, row.labelRect, DialogLook::FitFont(m_TextFont, row.strLabel, labelRoom), row.labelRect);
            // A value is narrowed to its room, so that the longest model
            // and serial number stay inside the panel.
            QRect clip = row.valueRect;
            clip.setRight(panel.rect.right());
            text(row.strValue, row.valueRect, DialogLook::FitFont(m_TextFont, row.strValue, row.valueRect.width()),
                 clip);
        }
    }
    MainWindowAccessible::TextsPainted(this);
}

QString CFirmwareUpdateDlg::ShortDspVersion(const QString &version)
{
    // The third slot is not shown, as the headset's is not.
    if (version.size() > 10)
        return version.left(6) + version.right(2);
    return version;
}

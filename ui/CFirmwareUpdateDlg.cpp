#include "ui/CFirmwareUpdateDlg.h"

#include "headset/CCommands.h"
#include "headset/DeviceText.h"
#include "headset/HeadsetInfo.h"
#include "ui/CCustomBitmapButton.h"
#include "ui/CMessageDlg.h"
#include "ui/CProgressDlg.h"
#include "ui/DialogLook.h"
#include "ui/MainWindowAccessible.h"
#include "usb/CUSB.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// A text of at most 16 bytes of UTF-8, zero-padded or filling all 16.
QString FixedText(const std::uint8_t (&bytes)[16])
{
    int n = 0;
    while (n < 16 && bytes[n])
        ++n;
    return QString::fromUtf8(reinterpret_cast<const char *>(bytes), n);
}

} // namespace

DialogTemplate CFirmwareUpdateDlg::Template102()
{
    DialogTemplate t;
    t.nId = 102;
    t.strCaption = QStringLiteral("Sundrift Firmware Update Utility");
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
    // The link goes with the commands; the worker, if any, has ended.
    m_pCommands.reset();
}

void CFirmwareUpdateDlg::OnInitDialog()
{
    m_InstallButton = new CCustomBitmapButton(this);
    m_InstallButton->LoadFaceBitmaps(IDB_BUTTON_NORMAL, IDB_BUTTON_PRESSED, 0, IDB_BUTTON_DISABLED, IDB_BUTTON_HOVER);
    m_InstallButton->setGeometry(m_scale.Rect(475, 265, 610, 298));
    m_InstallButton->SetCaption(QStringLiteral("Install Update"));
    m_SmallTextFont = DialogLook::SmallTextFont(m_scale);
    m_TextFont = DialogLook::TextFont(m_scale);
    m_InstallButton->setFont(m_SmallTextFont);
    // Nothing can be installed before a reading has found an update.
    m_InstallButton->setEnabled(false);
    connect(m_InstallButton, &QPushButton::clicked, this, &CFirmwareUpdateDlg::OnInstallUpdate);

    m_pCommands = std::make_unique<CCommands>();
    const bool connected = m_pCommands->ConnectHeadset();
    // The link tells of the headset arriving and leaving while its notifier
    // is switched on, and waits until this window has handled it.
    DeviceEventNotifier *notifier = m_pCommands->m_pUSB->Notifier();
    connect(notifier, &DeviceEventNotifier::HeadsetReady, this, &CFirmwareUpdateDlg::OnHeadsetReady,
            Qt::DirectConnection);
    connect(notifier, &DeviceEventNotifier::HeadsetMissing, this, &CFirmwareUpdateDlg::OnHeadsetMissing,
            Qt::DirectConnection);
    // The first reading (or the request for the headset) once the window
    // is up.
    if (connected)
        QMetaObject::invokeMethod(this, &CFirmwareUpdateDlg::OnHeadsetReady, Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(this, &CFirmwareUpdateDlg::OnHeadsetMissing, Qt::QueuedConnection);
}

int CFirmwareUpdateDlg::HeadsetConnected() const
{
    return m_pCommands && m_pCommands->m_pUSB && m_pCommands->m_pUSB->m_bConnected.load();
}

void CFirmwareUpdateDlg::SetNotifierEnabled(int enabled)
{
    if (m_pCommands && m_pCommands->m_pUSB)
        m_pCommands->m_pUSB->Notifier()->SetEnabled(enabled);
}

int CFirmwareUpdateDlg::ShowMessage(MessageKind kind, FailureReason reason, bool offerCancel)
{
    CMessageDlg message(this);
    message.SetMessageKind(kind);
    if (kind == MessageKind::MSG_UPGRADE_FAILURE)
        message.SetFailureReason(reason);
    message.m_bShowCancel = offerCancel ? 1 : 0;
    return message.DoModal();
}

int CFirmwareUpdateDlg::ReadHeadsetVersions()
{
    if (!m_pCommands->GetMcuVersion(m_info.mcuVersion))
        return 0;
    m_szMcuVersion = m_info.mcuVersion.Text();
    m_nMcuVersion = m_info.mcuVersion.Packed();

    m_nDspImage1Version = 0;
    m_nDspImage2Version = 0;
    for (int slot = 1; slot <= 2; ++slot) {
        DspImageInfo &image = m_info.dspImage[slot - 1];
        if (!m_pCommands->GetDspImageInfo(slot, image))
            return 0;
        (slot == 1 ? m_szDspImage1Version : m_szDspImage2Version) = image.Text();
        (slot == 1 ? m_nDspImage1Version : m_nDspImage2Version) = image.Compared();
    }
    m_nDspVersion = m_info.NewestDsp();
    return 1;
}

int CFirmwareUpdateDlg::OnHeadsetReady()
{
    // The queries hold this thread until the headset answers: the pointer
    // says so while they run.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_nReplaceSlot = 0;
    int ok = m_pCommands->ParseInstructionsFile(m_manifest);
    if (ok)
        m_nReplaceSlot = m_manifest.m_szReplaceSlot.isEmpty() ? 0 : m_manifest.m_szReplaceSlot.at(0).unicode() - '0';

    // A reading stops at its first failed query: it has failed, and each
    // query after it would only wait out a time-out of its own.
    std::uint8_t buffer[16] = {};
    if (ok) {
        if (m_pCommands->GetModelNumber(buffer))
            m_szModelNumber = FixedText(buffer);
        else
            ok = 0;
    }
    if (ok) {
        std::fill(std::begin(buffer), std::end(buffer), 0);
        if (m_pCommands->GetSerialNumber(buffer))
            m_szSerialNumber = FixedText(buffer);
        else
            ok = 0;
    }
    if (ok && !ReadHeadsetVersions())
        ok = 0;
    QApplication::restoreOverrideCursor();

    // The slot to overwrite ("oldest": the older image's) and the version of
    // the image that stays, which the window shows.
    m_plan = UpdatePlan::Decide(m_info, m_manifest, m_nReplaceSlot);
    m_nReplaceSlot = m_plan.replaceSlot;
    m_szDspVersion = m_plan.shownDspVersion;
    update();

    if (!ok) {
        // Nothing is offered after a failed reading: the button stays
        // disabled until a reading succeeds.
        m_plan.updateDsp = false;
        m_plan.updateMcu = false;
        m_InstallButton->setEnabled(false);
        if (!HeadsetConnected())
            ShowMessage(MessageKind::MSG_HEADSET_NOT_DETECTED, {}, true);
        else
            ShowMessage(MessageKind::MSG_UPGRADE_FAILURE, FailureReason::FAILURE_NO_COMMUNICATION);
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
    // What this install does, as decided by the last reading, fixed for the
    // whole download.
    const UpdatePlan plan = m_plan;
    DownloadResult result = DownloadResult::Success;
    {
        CProgressDlg progress(m_pCommands.get(), plan, m_manifest.m_NewDspVersionBytes, this);
        progress.DoModal();
        result = progress.Result();
    }
    auto fail = [this](FailureReason reason) {
        ShowMessage(MessageKind::MSG_UPGRADE_FAILURE, reason);
        m_InstallButton->setEnabled(true);
        SetNotifierEnabled(1);
    };
    if (result != DownloadResult::Success) {
        fail(FailureReasonFor(result));
        return;
    }
    // Success is judged by reading the headset again.
    if (!ReadHeadsetVersions()) {
        fail(FailureReason::FAILURE_NO_COMMUNICATION);
        return;
    }
    // What is still due after the install, should the user try again.
    const UpdatePlan after = UpdatePlan::Decide(m_info, m_manifest, m_nReplaceSlot);
    m_plan.updateDsp = after.updateDsp;
    m_plan.updateMcu = after.updateMcu;
    m_szDspVersion = m_nReplaceSlot == 1 ? m_szDspImage1Version : m_szDspImage2Version;
    update();

    switch (UpdatePlan::Verify(plan, m_info, m_manifest)) {
    case UpdatePlan::Verdict::McuBehind: fail(FailureReason::FAILURE_MCU); return;
    case UpdatePlan::Verdict::DspBehind: fail(FailureReason::FAILURE_DSP); return;
    case UpdatePlan::Verdict::Installed: break;
    }
    ShowMessage(MessageKind::MSG_UPGRADE_SUCCESS);
    SetNotifierEnabled(1);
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
    Panel headset{QStringLiteral("Your Headset Information"), s.Rect(40, 76, 340, 246), s.Rect(50, 86, 340, 226), {}};
    headset.rows = {
        row(QStringLiteral("Model Number:"), DeviceText::Printable(m_szModelNumber), 50, 190, 340, 116, 340),
        row(QStringLiteral("Serial Number:"), DeviceText::Printable(m_szSerialNumber), 50, 190, 340, 146, 340),
        row(QStringLiteral("MCU Firmware:"), m_szMcuVersion, 50, 190, 340, 176, 340),
        row(QStringLiteral("DSP Firmware:"), m_szDspVersion, 50, 190, 340, 206, 340),
    };
    // Both release values start in one column.
    Panel release{QStringLiteral("Firmware Updates"), s.Rect(370, 76, 615, 246), s.Rect(380, 86, 595, 226), {}};
    release.rows = {
        row(QStringLiteral("MCU Firmware:"), m_manifest.m_szNewMcuVersion, 380, 520, 595, 116, 615),
        row(QStringLiteral("DSP Firmware:"), ShortDspVersion(m_manifest.m_szNewDspVersion), 380, 520, 595, 146, 615),
    };
    return {headset, release};
}

namespace {

// FONT narrowed, and below 70 % of its width also made smaller, until TEXT
// takes at most ROOM pixels; FONT itself when it fits.
QFont FitFont(const QFont &font, const QString &text, qreal room)
{
    qreal advance = QFontMetricsF(font).horizontalAdvance(text);
    if (advance <= room || room <= 0)
        return font;
    constexpr int kNarrowest = 70;
    QFont fitted = font;
    const qreal factor = room / advance;
    if (factor * 100 >= kNarrowest) {
        fitted.setStretch(qFloor(100 * factor));
        return fitted;
    }
    fitted.setStretch(kNarrowest);
    int pixels = qMax(1, qFloor(font.pixelSize() * factor * 100 / kNarrowest));
    for (; pixels > 1; --pixels) {
        fitted.setPixelSize(pixels);
        if (QFontMetricsF(fitted).horizontalAdvance(text) <= room)
            break;
    }
    return fitted;
}

} // namespace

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
        text(panel.strHeading, panel.headingRect, m_SmallTextFont, panel.headingRect);
        for (const PanelRow &row : panel.rows) {
            // A label ends a little before its value's column. Noto Sans,
            // standing in for the layout's face, is wider than it: a label
            // that would reach its value is drawn that much narrower.
            const qreal labelRoom = row.valueRect.left() - row.labelRect.left() - s.X(8);
            text(row.strLabel, row.labelRect, FitFont(m_TextFont, row.strLabel, labelRoom), row.labelRect);
            // A value is narrowed to its room, so that the longest model
            // and serial number stay inside the panel.
            QRect clip = row.valueRect;
            clip.setRight(panel.rect.right());
            text(row.strValue, row.valueRect, FitFont(m_TextFont, row.strValue, row.valueRect.width()), clip);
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

#pragma once

#include "headset/HeadsetInfo.h"
#include "headset/MessageKind.h"
#include "headset/ReleaseManifest.h"
#include "headset/UpdateOutcome.h"
#include "headset/UpdatePlan.h"
#include "ui/CTemplateDialog.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class CCommands;
class CCustomBitmapButton;
class HeadsetUpdate;
class QLabel;

// The main window and the controller of the update: connects to the headset
// when it opens, reads it, compares it with the release the program
// carries, decides which processors need the update, asks for the headset
// while it is missing, follows it being unplugged and plugged in, and
// installs the update when the user asks for it.
class CFirmwareUpdateDlg : public CTemplateDialog
{
    Q_OBJECT

public:
    static constexpr int IDC_INSTALL_UPDATE = 130;

    explicit CFirmwareUpdateDlg(QWidget *parent = nullptr);
    ~CFirmwareUpdateDlg() override;

    // The dialog template: 427 × 197 units with caption and close box.
    static DialogTemplate Template102();

    // The release's DSP version as shown: a text longer than 10 characters
    // loses its third slot ("01.01.00.06" shows as "01.01.06").
    static QString ShortDspVersion(const QString &version);

    // Shows a reading of the headset: the fields of INFO its first ANSWERED
    // queries filled.
    void ShowReading(const HeadsetInfo &info, int answered);
    // The headset is connected: read it and compare. Called by the link's
    // notifier on arrival, and queued to itself when the window opens.
    int OnHeadsetReady();
    // The headset is absent: ask for it until it comes or the user stops.
    int OnHeadsetMissing();
    void OnInstallUpdate();
    // Ends the program with STATUS (QCoreApplication::exit) as soon as it
    // safely can: at once, or, while an install runs, once it has stopped
    // after the packet in flight and its outcome is on record; that outcome
    // is not shown. Every modal loop ends, and none starts again.
    void Terminate(int status);

    // What the window paints in its two panels, in this window's pixels: a
    // heading and rows of a label with its value. The painting and the
    // accessibility tree (which reads each label with its value) both use it.
    struct PanelRow
    {
        QString strLabel;
        QString strValue;
        QRect labelRect;  // where the label starts; the label ends before the value
        QRect valueRect;  // the room the value has: it is narrowed to fit
    };
    struct Panel
    {
        QString strHeading;
        QRect rect;        // the rounded panel
        QRect headingRect;
        std::vector<PanelRow> rows;
    };
    std::vector<Panel> Panels() const;

    HeadsetUpdate *Update() const { return m_pUpdate.get(); }
    CCommands *Commands() const;
    CCustomBitmapButton *InstallButton() const { return m_InstallButton; }
    // The line under the panels that tells, while it is shown, that the last
    // install is not on record in the update history, and why; null until
    // that first happens.
    QLabel *RecordNotice() const { return m_pRecordNotice; }

    // The headset and its update (which owns the window's CCommands); what
    // the window shows and compares; public for the painting and for tests,
    // written only by this controller.
    std::unique_ptr<HeadsetUpdate> m_pUpdate;
    int m_nReplaceSlot = 0;
    ReleaseManifest m_manifest;
    QString m_szModelNumber;
    QString m_szSerialNumber;
    QString m_szMcuVersion;
    QString m_szDspVersion;
    QString m_szDspImage1Version;
    QString m_szDspImage2Version;
    std::uint32_t m_nDspImage1Version = 0;
    std::uint32_t m_nDspImage2Version = 0;
    std::uint32_t m_nDspVersion = 0;
    std::uint32_t m_nMcuVersion = 0;
    // The last reading as the headset gave it, and what it makes of an
    // install: nothing is due after a reading that failed.
    HeadsetInfo m_info;
    UpdatePlan m_plan;

protected:
    void OnInitDialog() override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Shows message KIND (with REASON for a failure) modally; returns IDOK or IDCANCEL.
    int ShowMessage(MessageKind kind, FailureReason reason = {}, bool offerCancel = false,
                    const QString &nextStep = QString());
    // The message of OUTCOME.
    int ShowOutcome(UpdateOutcome outcome);
    int HeadsetConnected() const;
    void ShowRecordNotice(const QString &problem);
    void HideRecordNotice();
    void SetNotifierEnabled(int enabled);

    QFont m_SmallTextFont;
    QFont m_TextFont;
    CCustomBitmapButton *m_InstallButton = nullptr;
    QLabel *m_pRecordNotice = nullptr;
    // Set by Terminate: the status the program ends with.
    int m_nTerminateStatus = 0;
};

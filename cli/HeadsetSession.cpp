/*
 * Takes one headset from a reading to a plan, through a download, and on to a second reading that
 * judges the result. Read has to come before StartUpdate, which acts on the plan and flags it
 * left. The download reports back through signals: two feed the step counters, the last hands its
 * result to OnDownloadFinished. Finish then stores the outcome and emits Done.
 */
#include "cli/HeadsetSession.h"

#include "headset/FirmwareDownload.h"
#include "usb/CUSB.h"

#include <QMetaObject>

namespace {

// A text of at most 16 bytes of UTF-8, zero-padded or filling all 16.
QString FixedText(const std::array<std::uint8_t, 16> &bytes)
{
    int n = 0;
    // The bound is tested before the byte, so a text filling all 16 bytes, with no zero to end it,
    // is not read past its end.
    while (n < 16 && bytes[n])
        ++n;
    return QString::fromUtf8(reinterpret_cast<const char *>(bytes.data()), n);
}

int ReplaceDigit(const ReleaseManifest &release)
{
    // The first character alone counts: "2" gives 2, an empty text 0.
    return release.m_szReplaceSlot.isEmpty() ? 0 : release.m_szReplaceSlot.at(0).unicode() - '0';
}

} // namespace

HeadsetSession::HeadsetSession(const HidDeviceInfo &device, const ReleaseManifest &release, QObject *parent)
    : QObject(parent), m_device(device), m_release(release)
{
}

// The download waits for its worker.
HeadsetSession::~HeadsetSession() = default;

int HeadsetSession::Read()
{
    // Cleared first, so that a reading that fails leaves no plan of an earlier one to act on.
    m_bReadable = false;
    m_bBusy = false;
    m_plan = UpdatePlan();
    if (!m_commands.ConnectHeadset(QString::fromStdString(m_device.location)) || !m_commands.ReadHeadset(m_info)) {
        m_bBusy = m_commands.m_pUSB && m_commands.m_pUSB->LastOutcome() == CUSB::Outcome::Busy;
        return 0;
    }
    m_bReadable = true;
    m_plan = UpdatePlan::Decide(m_info, m_release, ReplaceDigit(m_release));
    return 1;
}

QString HeadsetSession::Model() const
{
    return FixedText(m_info.modelNumber);
}

QString HeadsetSession::Serial() const
{
    return FixedText(m_info.serialNumber);
}

void HeadsetSession::StartUpdate()
{
    m_nSteps = 0;
    m_nRange = 0;
    m_clock.start();
    if (!m_bReadable || !m_plan.Due()) {
        const Outcome outcome = m_bReadable ? Outcome::UpToDate : m_bBusy ? Outcome::Busy : Outcome::NoCommunication;
        // Queued, so that Done comes from the event loop after StartUpdate has returned, as it
        // does after a real download.
        QMetaObject::invokeMethod(this, [this, outcome] { Finish(outcome); }, Qt::QueuedConnection);
        return;
    }
    m_bRunning = true;
    m_download = std::make_unique<FirmwareDownload>(m_commands);
    // Connected before the thread starts, so that no early signal is missed.
    connect(m_download.get(), &FirmwareDownload::RangeSet, this, [this](unsigned total) {
        m_nRange = total;
        Q_EMIT Progressed();
    });
    connect(m_download.get(), &FirmwareDownload::Stepped, this, [this](unsigned steps) {
        // Stepped carries an increment, RangeSet the whole total.
        m_nSteps += steps;
        Q_EMIT Progressed();
    });
    connect(m_download.get(), &FirmwareDownload::Finished, this, &HeadsetSession::OnDownloadFinished);
    m_download->StartDownloadThread(m_plan, m_release.m_NewDspVersionBytes);
}

void HeadsetSession::Stop()
{
    m_commands.RequestStop();
}

void HeadsetSession::OnDownloadFinished(DownloadResult result)
{
    // A failure after a stop request counts as the stop; Busy keeps its own outcome.
    if (m_commands.StopRequested() && result != DownloadResult::Success && result != DownloadResult::Busy) {
        Finish(Outcome::Stopped);
        return;
    }
    switch (result) {
    case DownloadResult::DspFailure: Finish(Outcome::DspFailure); return;
    case DownloadResult::McuFailure: Finish(Outcome::McuFailure); return;
    case DownloadResult::Disconnected: Finish(Outcome::Disconnected); return;
    case DownloadResult::Busy: Finish(Outcome::Busy); return;
    case DownloadResult::Success: break;
    }
    // Success is judged by reading the headset again, also when a stop came
    // too late to keep the download from ending.
    m_commands.AllowRequests();
    // Read into a local, so that a failed read-back leaves m_info as it was before the update.
    HeadsetInfo after;
    if (!m_commands.ReadHeadset(after)) {
        Finish(Outcome::NoCommunication);
        return;
    }
    m_info = after;
    switch (UpdatePlan::Verify(m_plan, after, m_release)) {
    case UpdatePlan::Verdict::McuBehind: Finish(Outcome::McuFailure); return;
    case UpdatePlan::Verdict::DspBehind: Finish(Outcome::DspFailure); return;
    case UpdatePlan::Verdict::Installed: break;
    }
    Finish(Outcome::Installed);
}

void HeadsetSession::Finish(Outcome outcome)
{
    // Set before Done, so that its receivers find the final Result and Running.
    m_outcome = outcome;
    m_bRunning = false;
    Q_EMIT Done();
}

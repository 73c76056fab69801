#include "headset/HeadsetUpdate.h"

#include "headset/FirmwareDownload.h"
#include "headset/UpdateHistory.h"
#include "usb/CUSB.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <algorithm>

#ifndef TALVO_UTILITY_VERSION
#define TALVO_UTILITY_VERSION "0"
#endif

Q_LOGGING_CATEGORY(lcHeadsetUpdate, "headsetupdate", QtInfoMsg)

HeadsetUpdate::HeadsetUpdate(QObject *parent) : QObject(parent) {}

HeadsetUpdate::~HeadsetUpdate()
{
    // A record still open stays so: it reads as interrupted.
    // The download waits for its worker as it goes; the reading after it
    // uses the link, which goes with m_commands after this.
    m_download.reset();
    if (m_readBack.joinable())
        m_readBack.join();
}

std::vector<HeadsetUpdate::Attached> HeadsetUpdate::AttachedHeadsets()
{
    std::vector<Attached> headsets;
    for (const HidDeviceInfo &device : CCommands::AttachedHeadsets())
        headsets.push_back({QString::fromStdString(device.path), QString::fromStdString(device.location)});
    return headsets;
}

int HeadsetUpdate::Connect()
{
    m_bAnyHeadset = true;
    const int ok = m_commands.ConnectHeadset();
    FollowLink();
    return ok;
}

int HeadsetUpdate::Connect(const Attached &headset)
{
    m_bAnyHeadset = false;
    m_foundNode = headset.node;
    const int ok = m_commands.ConnectHeadset(headset.location);
    // Found attached but not opened (no access, or unlike a headset): it is
    // there, and cannot be talked to.
    m_bOpenFailed = !ok;
    FollowLink();
    return ok;
}

void HeadsetUpdate::UseLink(std::unique_ptr<CUSB> link)
{
    m_commands.m_pUSB = std::move(link);
    m_bAnyHeadset = !m_commands.m_pUSB || m_commands.m_pUSB->Location().isEmpty();
    FollowLink();
}

void HeadsetUpdate::FollowLink()
{
    if (!m_commands.m_pUSB)
        return;
    // Told at once, before the link's connected flag follows the change.
    DeviceEventNotifier *notifier = m_commands.m_pUSB->Notifier();
    connect(notifier, &DeviceEventNotifier::HeadsetReady, this, &HeadsetUpdate::HeadsetReady, Qt::DirectConnection);
    connect(notifier, &DeviceEventNotifier::HeadsetMissing, this, &HeadsetUpdate::HeadsetMissing,
            Qt::DirectConnection);
}

int HeadsetUpdate::Connected() const
{
    return m_commands.m_pUSB && m_commands.m_pUSB->m_bConnected.load();
}

QString HeadsetUpdate::Node() const
{
    if (m_commands.m_pUSB && !m_commands.m_pUSB->DevicePath().isEmpty())
        return m_commands.m_pUSB->DevicePath();
    return m_foundNode;
}

void HeadsetUpdate::SetNotificationsEnabled(int enabled)
{
    if (m_commands.m_pUSB)
        m_commands.m_pUSB->Notifier()->SetEnabled(enabled);
}

UpdateOutcome HeadsetUpdate::ReadFailure(bool wasConnected) const
{
    if (m_bOpenFailed)
        return UpdateOutcome::CommunicationFailure;
    if (!wasConnected)
        return UpdateOutcome::NotDetected;
    switch (m_commands.m_pUSB->LastOutcome()) {
    case CUSB::Outcome::Busy: return UpdateOutcome::Busy;
    case CUSB::Outcome::InUse: return UpdateOutcome::InUse;
    default: break;
    }
    // Unplugged while it was read: the host tells even while this thread
    // has not been told (a reading may hold it).
    if (!m_commands.StillConnected())
        return UpdateOutcome::Disconnected;
    return UpdateOutcome::CommunicationFailure;
}

const HeadsetInfo &HeadsetUpdate::Now(int *nowAnswered) const
{
    if (m_bReadBack) {
        *nowAnswered = 5;
        return m_after;
    }
    *nowAnswered = m_bSent ? std::min(m_nAnswered, 2) : m_nAnswered;
    return m_before;
}

int HeadsetUpdate::Read(const ReleaseManifest &release)
{
    m_phase = UpdatePhase::Reading;
    m_release = release;
    const bool wasConnected = Connected();
    m_bReadable = m_commands.ReadHeadset(m_before, &m_nAnswered) != 0;
    // What a reading that stopped part way found still decides what is
    // shown (the image that stays), but nothing is due after it.
    m_plan = UpdatePlan::Decide(m_before, m_release, m_release.ReplaceDigit());
    if (!m_bReadable) {
        m_plan.updateDsp = false;
        m_plan.updateMcu = false;
        m_outcome = ReadFailure(wasConnected);
        return 0;
    }
    m_outcome = UpdateOutcome::UpToDate;
    return 1;
}

void HeadsetUpdate::ReadAll(const std::vector<HeadsetUpdate *> &headsets, const ReleaseManifest &release)
{
    // Each headset's link is its own and each reading touches only its own
    // object; joining the threads hands their results to this one.
    std::vector<std::thread> readers;
    readers.reserve(headsets.size());
    for (HeadsetUpdate *headset : headsets)
        readers.emplace_back([headset, &release] { headset->Read(release); });
    for (std::thread &reader : readers)
        reader.join();
}

void HeadsetUpdate::EnterPhase(UpdatePhase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT PhaseChanged(phase);
}

void HeadsetUpdate::Start()
{
    Q_ASSERT(!m_bRunning);
    m_nSteps = 0;
    m_nRange = 0;
    m_after = HeadsetInfo();
    m_bReadBack = false;
    m_bSent = false;
    m_planAfter = UpdatePlan();
    m_recordProblem.clear();
    m_clock.start();
    m_bRunning = true;
    if (!m_bReadable || !m_plan.Due()) {
        const UpdateOutcome outcome = m_bReadable ? UpdateOutcome::UpToDate : m_outcome;
        BeginRecord([this, outcome] { Finish(outcome); });
        return;
    }
    // This headset alone from now to the verdict, and nothing told of its
    // leaving and coming back before then: the notifications are switched
    // off (the download keeps them so), Conclude restores them.
    m_bHolding = true;
    m_bNotifiedBefore = m_commands.m_pUSB && m_commands.m_pUSB->Notifier()->IsEnabled();
    if (m_commands.m_pUSB) {
        m_commands.m_pUSB->BindTo(m_commands.m_pUSB->OpenLocation());
        m_commands.m_pUSB->Notifier()->SetEnabled(0);
    }
    // Nothing is sent before the record is written (or known not to be).
    BeginRecord([this] { StartDownload(); });
}

void HeadsetUpdate::StartDownload()
{
    if (m_commands.StopRequested()) {
        Finish(UpdateOutcome::Stopped);
        return;
    }
    m_download = std::make_unique<FirmwareDownload>(m_commands);
    connect(m_download.get(), &FirmwareDownload::RangeSet, this, [this](unsigned total) {
        m_nRange = total;
        Q_EMIT RangeSet(total);
    });
    connect(m_download.get(), &FirmwareDownload::Stepped, this, [this](unsigned steps) {
        m_nSteps += steps;
        Q_EMIT Stepped(steps);
    });
    connect(m_download.get(), &FirmwareDownload::PhaseChanged, this, &HeadsetUpdate::EnterPhase);
    connect(m_download.get(), &FirmwareDownload::Finished, this, &HeadsetUpdate::OnDownloadFinished);
    m_download->StartDownloadThread(m_plan, m_release.m_NewDspVersionBytes);
}

void HeadsetUpdate::Stop()
{
    m_commands.RequestStop();
}

void HeadsetUpdate::OnDownloadFinished(DownloadResult result)
{
    m_bSent = result != DownloadResult::Busy && result != DownloadResult::InUse &&
              result != DownloadResult::NoCommunication && result != DownloadResult::NoPortLock;
    if (result != DownloadResult::Success) {
        Finish(OutcomeTable::OfDownload(result, m_commands.StopRequested()));
        return;
    }
    // Success is judged by reading the whole headset again, also when a stop
    // came too late to keep the download from ending; on a thread of its
    // own, so that this one goes on following the headsets.
    m_commands.AllowRequests();
    EnterPhase(UpdatePhase::Verify);
    if (m_readBack.joinable())
        m_readBack.join();
    m_readBack = std::thread([this] {
        HeadsetInfo after;
        const int ok = m_commands.ReadHeadset(after);
        // Why it could not be read, told here: the wait for the host to tell
        // of an unplug keeps off the user-interface thread.
        UpdateOutcome failure = UpdateOutcome::CommunicationFailure;
        if (!ok && m_commands.StopRequested())
            failure = UpdateOutcome::Stopped;
        else if (!ok && !m_commands.StillConnected())
            failure = UpdateOutcome::Disconnected;
        QMetaObject::invokeMethod(
            this, [this, ok, after, failure] { OnReadBack(ok, after, failure); }, Qt::QueuedConnection);
    });
}

void HeadsetUpdate::OnReadBack(int ok, const HeadsetInfo &after, UpdateOutcome failure)
{
    if (m_readBack.joinable())
        m_readBack.join();
    if (!ok) {
        qCDebug(lcHeadsetUpdate, "The headset could not be read back after the download");
        Finish(failure);
        return;
    }
    m_after = after;
    m_bReadBack = true;
    m_planAfter = UpdatePlan::Decide(after, m_release, m_release.ReplaceDigit());
    switch (UpdatePlan::Verify(m_plan, after, m_release)) {
    case UpdatePlan::Verdict::McuBehind: Finish(UpdateOutcome::McuFailure); return;
    case UpdatePlan::Verdict::DspBehind: Finish(UpdateOutcome::DspFailure); return;
    case UpdatePlan::Verdict::Installed: break;
    }
    Finish(UpdateOutcome::Installed);
}

void HeadsetUpdate::Finish(UpdateOutcome outcome)
{
    // Told once the record is complete (or known not to be): whoever is
    // told has RecordProblem() as it stays.
    CompleteRecord(outcome, [this, outcome] {
        m_outcome = outcome;
        m_bRunning = false;
        Q_EMIT Finished(outcome);
    });
}

void HeadsetUpdate::Conclude()
{
    if (!m_bHolding)
        return;
    m_bHolding = false;
    if (!m_commands.m_pUSB)
        return;
    if (m_bAnyHeadset)
        m_commands.m_pUSB->BindTo(QString());
    m_commands.m_pUSB->Notifier()->SetEnabled(m_bNotifiedBefore ? 1 : 0);
}

void HeadsetUpdate::KeepRecords(const QString &frontEnd, const QString &historyPath)
{
    m_frontEnd = frontEnd;
    m_historyPath = historyPath.isEmpty() ? UpdateHistory::DefaultPath() : historyPath;
}

void HeadsetUpdate::NoteRecordProblem(const Phrase &problem)
{
    m_recordProblem = problem.Text();
    qCDebug(lcHeadsetUpdate).noquote() << problem.Text(Reader::Program);
    Q_EMIT RecordTrouble(m_recordProblem);
}

void HeadsetUpdate::BeginRecord(std::function<void()> then)
{
    m_bRecording = false;
    if (m_frontEnd.isEmpty()) {
        QMetaObject::invokeMethod(this, std::move(then), Qt::QueuedConnection);
        return;
    }
    UpdateRecord r;
    r.startedUtc = QDateTime::currentDateTimeUtc();
    r.utilityVersion = QStringLiteral(TALVO_UTILITY_VERSION);
    r.frontEnd = m_frontEnd;
    if (m_nAnswered >= 1)
        r.model = m_before.Model();
    if (m_nAnswered >= 2)
        r.serial = m_before.Serial();
    const QString location = m_commands.m_pUSB ? m_commands.m_pUSB->OpenLocation() : QString();
    r.port = location.isEmpty() ? Node() : location;
    if (m_nAnswered >= 3)
        r.mcuBefore = m_before.mcuVersion.Text();
    if (m_nAnswered >= 4)
        r.dsp1Before = m_before.dspImage[0].FullText();
    if (m_nAnswered >= 5)
        r.dsp2Before = m_before.dspImage[1].FullText();
    r.releaseMcu = m_release.m_szNewMcuVersion;
    r.releaseDsp = m_release.m_szNewDspVersion;
    r.releaseReplace = m_release.m_szReplaceSlot;
    r.slotWritten = m_bReadable && m_plan.updateDsp ? m_plan.replaceSlot : 0;
    m_record = r;
    if (!m_keeper)
        m_keeper = std::make_unique<RecordKeeper>(this);
    m_keeper->Begin(m_historyPath, r, [this, then = std::move(then)](qint64 id, const Phrase &problem) {
        if (id < 0) {
            NoteRecordProblem(problem);
        } else {
            m_record.id = id;
            m_bRecording = true;
        }
        then();
    });
}

void HeadsetUpdate::CompleteRecord(UpdateOutcome outcome, std::function<void()> then)
{
    if (!m_bRecording) {
        then();
        return;
    }
    m_bRecording = false;
    UpdateRecord &r = m_record;
    r.outcome = OutcomeTable::Name(outcome);
    // Nothing was written to a headset that was not held.
    if (!m_bSent)
        r.slotWritten = 0;
    if (m_bReadBack) {
        r.mcuAfter = m_after.mcuVersion.Text();
        r.dsp1After = m_after.dspImage[0].FullText();
        r.dsp2After = m_after.dspImage[1].FullText();
    }
    r.durationMs = m_clock.isValid() ? m_clock.elapsed() : -1;
    m_keeper->Complete(m_historyPath, r.id, r, [this, then = std::move(then)](const Phrase &problem) {
        if (!problem.IsEmpty())
            NoteRecordProblem(problem);
        then();
    });
}

QString HeadsetUpdate::PortLockProblem() const
{
    return m_commands.m_pUSB ? m_commands.m_pUSB->PortLockProblem() : QString();
}

QString HeadsetUpdate::NextStep(Reader reader) const
{
    if (m_outcome == UpdateOutcome::NoPortLock && m_commands.m_pUSB) {
        const QString remedy = m_commands.m_pUSB->PortLockRemedy(reader);
        if (!remedy.isEmpty())
            return remedy;
    }
    return OutcomeTable::NextStep(m_outcome, reader);
}

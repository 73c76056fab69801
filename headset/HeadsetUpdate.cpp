#include "headset/HeadsetUpdate.h"

#include "headset/FirmwareDownload.h"
#include "headset/UpdateHistory.h"
#include "usb/CUSB.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#ifndef TALVO_UTILITY_VERSION
#define TALVO_UTILITY_VERSION "0"
#endif

Q_LOGGING_CATEGORY(lcHeadsetUpdate, "headsetupdate", QtInfoMsg)

namespace {

// Between two readings back of a headset that did not answer the first; a
// stop is looked for this often meanwhile.
constexpr int kRereadPauseMs = 250;
constexpr int kStopPollMs = 50;

} // namespace

HeadsetUpdate::HeadsetUpdate(QObject *parent) : QObject(parent) {}

HeadsetUpdate::~HeadsetUpdate()
{
    // A reading still going (ReadAll left it behind) ends within its
    // exchange's deadline.
    if (m_reader.joinable())
        m_reader.join();
    // The record keeper goes first (declared last): what it has not
    // written is tried once more, and else kept for the next program.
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
    Follow(headset);
    return OpenFollowed();
}

void HeadsetUpdate::Follow(const Attached &headset)
{
    m_bAnyHeadset = false;
    m_foundNode = headset.node;
    m_foundLocation = headset.location;
    m_commands.FollowHeadset(headset.location);
    FollowLink();
    m_bToOpen = true;
}

int HeadsetUpdate::OpenFollowed()
{
    m_bToOpen = false;
    const int ok = m_commands.OpenHeadset(HidDeviceInfo{m_foundNode.toStdString(), CCommands::kVendorId,
                                                        CCommands::kProductId, m_foundLocation.toStdString()});
    // Found attached but not opened (no access, or unlike a headset): it is
    // there, and cannot be talked to.
    m_bOpenFailed = !ok;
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

int HeadsetUpdate::Read(const ReleaseManifest &release, const std::function<void(int answered)> &told)
{
    if (m_bToOpen)
        OpenFollowed();
    if (told)
        told(0);
    m_phase = UpdatePhase::Reading;
    m_release = release;
    const bool wasConnected = Connected();
    m_bReadable = m_commands.ReadHeadset(m_before, &m_nAnswered, told) != 0;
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

std::vector<HeadsetUpdate *> HeadsetUpdate::ReadAll(const std::vector<HeadsetUpdate *> &headsets,
                                                    const ReleaseManifest &release, const QStringList &serials)
{
    using Clock = std::chrono::steady_clock;
    // What each reading has told so far, guarded by the mutex; shared with
    // the readings, which may outlast this call. Each headset's link is its
    // own and each reading touches only its own object: a reading's results
    // are this thread's once it has ended (told under the mutex).
    struct Reading
    {
        bool begun = false; // the headset open, its first query to come
        bool told = false;  // its serial number
        QString serial;
        Clock::time_point toldAt;
        bool ended = false;
        bool readable = false;
    };
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<Reading> readings;
        ReleaseManifest release;
    };
    const auto shared = std::make_shared<Shared>();
    shared->readings.resize(headsets.size());
    shared->release = release;
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < headsets.size(); ++i) {
        HeadsetUpdate *headset = headsets[i];
        if (headset->m_reader.joinable())
            headset->m_reader.join();
        headset->m_reader = std::thread([shared, headset, i] {
            const int readable = headset->Read(shared->release, [&shared, headset, i](int answered) {
                if (answered != 0 && answered != 2)
                    return;
                std::lock_guard<std::mutex> lock(shared->mutex);
                Reading &r = shared->readings[i];
                r.begun = true;
                if (answered == 2) {
                    r.told = true;
                    r.serial = headset->m_before.Serial();
                    r.toldAt = Clock::now();
                }
                shared->changed.notify_all();
            });
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->readings[i].ended = true;
            shared->readings[i].readable = readable != 0;
            shared->changed.notify_all();
        });
    }

    std::vector<Reading> &readings = shared->readings;
    std::unique_lock<std::mutex> lock(shared->mutex);
    const auto named = [&serials](const Reading &r) { return r.told && serials.contains(r.serial); };
    for (;;) {
        if (std::all_of(readings.begin(), readings.end(), [](const Reading &r) { return r.ended; }))
            break;
        // Each serial number named, on a headset read whole; a headset as
        // quick as the slowest of those has told its own by the deadline.
        Clock::time_point toldBy = start;
        bool found = !serials.isEmpty();
        for (const QString &serial : serials) {
            const auto it = std::find_if(readings.begin(), readings.end(), [&serial](const Reading &r) {
                return r.ended && r.readable && r.told && r.serial == serial;
            });
            found = found && it != readings.end();
            if (it != readings.end())
                toldBy = std::max(toldBy, it->toldAt);
        }
        // A headset that tells a serial number named is read to its end:
        // two headsets must not pass for one. And every headset is open
        // first: its link may then follow the host's device changes on this
        // thread.
        const bool mustWait = std::any_of(readings.begin(), readings.end(), [&named](const Reading &r) {
            return !r.ended && (named(r) || !r.begun);
        });
        const bool notTold =
            std::any_of(readings.begin(), readings.end(), [](const Reading &r) { return !r.ended && !r.told; });
        const Clock::time_point deadline = start + 2 * (toldBy - start);
        if (!found || mustWait)
            shared->changed.wait(lock);
        else if (notTold && Clock::now() < deadline)
            shared->changed.wait_until(lock, deadline);
        else
            break;
    }
    // Every reading that has not ended is of no use now: stopped, it ends
    // on its own.
    std::vector<HeadsetUpdate *> left;
    std::vector<bool> ended;
    for (std::size_t i = 0; i < headsets.size(); ++i) {
        ended.push_back(readings[i].ended);
        if (readings[i].ended)
            continue;
        headsets[i]->Stop();
        left.push_back(headsets[i]);
    }
    lock.unlock();
    for (std::size_t i = 0; i < headsets.size(); ++i) {
        if (ended[i])
            headsets[i]->m_reader.join();
    }
    return left;
}

void HeadsetUpdate::EnterPhase(UpdatePhase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    if (phase == UpdatePhase::Restart)
        m_restartClock.start();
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
    m_recordProblem = Phrase();
    m_restartClock.invalidate();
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
    // The program is about to end: the record is not waited for behind
    // another program's hold (it is kept, and written later).
    if (m_keeper)
        m_keeper->Hurry();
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
    // A headset just back from its restart may miss a query: one that is
    // still there is read again, each time a reading of its own, as long as
    // the bound of its restart lasts (counted from the restart, or from now
    // when nothing restarted it).
    if (!m_restartClock.isValid())
        m_restartClock.start();
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(std::max<qint64>(0, m_commands.m_nReturnTimeoutMs -
                                                                            m_restartClock.elapsed()));
    m_readBack = std::thread([this, deadline] {
        HeadsetInfo after;
        const UpdateOutcome failure = ReadBackUntil(deadline, after);
        const int ok = failure == UpdateOutcome::Installed;
        QMetaObject::invokeMethod(
            this, [this, ok, after, failure] { OnReadBack(ok, after, failure); }, Qt::QueuedConnection);
    });
}

UpdateOutcome HeadsetUpdate::ReadBackUntil(std::chrono::steady_clock::time_point deadline, HeadsetInfo &after)
{
    for (int reading = 1;; ++reading) {
        if (m_commands.ReadHeadset(after))
            return UpdateOutcome::Installed;
        // Why it could not be read, told here: the wait for the host to tell
        // of an unplug keeps off the user-interface thread.
        if (m_commands.StopRequested())
            return UpdateOutcome::Stopped;
        if (!m_commands.StillConnected())
            return UpdateOutcome::Disconnected;
        if (std::chrono::steady_clock::now() >= deadline) {
            qCDebug(lcHeadsetUpdate, "The headset did not answer its reading back %d time(s) within the bound of its "
                                     "restart: the install is not confirmed",
                    reading);
            return UpdateOutcome::Unconfirmed;
        }
        qCDebug(lcHeadsetUpdate, "The headset did not answer reading back %d: it is read again", reading);
        for (int paused = 0; paused < kRereadPauseMs && !m_commands.StopRequested(); paused += kStopPollMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(kStopPollMs));
    }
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
    m_keeper = std::make_unique<RecordKeeper>(this, m_historyPath);
    // What an earlier program could not put on record is written now.
    m_keeper->WriteLeftBehind();
}

void HeadsetUpdate::NoteRecordProblem(const Phrase &problem)
{
    m_recordProblem = problem;
    qCDebug(lcHeadsetUpdate).noquote() << problem.Text(Reader::Program);
    Q_EMIT RecordTrouble(problem.Text());
}

void HeadsetUpdate::BeginRecord(std::function<void()> then)
{
    m_bRecording = false;
    if (!m_keeper) {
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
        r.dsp1Before = m_before.dspImage[0].RecordedText();
    if (m_nAnswered >= 5)
        r.dsp2Before = m_before.dspImage[1].RecordedText();
    r.releaseMcu = m_release.m_szNewMcuVersion;
    r.releaseDsp = m_release.m_szNewDspVersion;
    r.releaseReplace = m_release.m_szReplaceSlot;
    r.slotWritten = m_bReadable && m_plan.updateDsp ? m_plan.replaceSlot : 0;
    m_record = r;
    // Begun in the history, or kept to be written there later: either way
    // it is completed with the outcome.
    m_bRecording = true;
    m_nRecordTicket = m_keeper->Begin(r, [this, then = std::move(then)](const Phrase &problem) {
        if (!problem.IsEmpty())
            NoteRecordProblem(problem);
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
        r.dsp1After = m_after.dspImage[0].RecordedText();
        r.dsp2After = m_after.dspImage[1].RecordedText();
    }
    r.durationMs = m_clock.isValid() ? m_clock.elapsed() : -1;
    m_keeper->Complete(m_nRecordTicket, r, [this, then = std::move(then)](const Phrase &problem) {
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

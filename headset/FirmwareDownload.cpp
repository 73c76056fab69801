#include "headset/FirmwareDownload.h"

#include "headset/BuiltInRelease.h"
#include "headset/CCommands.h"
#include "headset/HexImage.h"
#include "headset/Protocol.h"
#include "headset/ReleaseCheck.h"
#include "usb/CUSB.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <cerrno>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcFirmwareDownload, "firmwaredownload", QtInfoMsg)

namespace {

// A screen shows no more than about 60 pictures a second: step reports more
// often than this would only wake the user-interface thread.
constexpr std::chrono::milliseconds kStepInterval{16};

// One step above normal for the calling thread; false when the system does
// not allow it (an ordinary user may not lower a nice value).
bool RaiseThreadPriority()
{
    const pid_t tid = gettid();
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (current == -1 && errno != 0)
        return false;
    return setpriority(PRIO_PROCESS, tid, current - 1) == 0;
}

} // namespace

FirmwareDownload::FirmwareDownload(CCommands &commands, QObject *parent) : QObject(parent), m_commands(commands) {}

FirmwareDownload::~FirmwareDownload()
{
    // The worker uses the commands and this object to its last report.
    WaitForDownloadThread();
    // Gone before its result was delivered: the headset is let go all the
    // same.
    LetGo();
}

void FirmwareDownload::LetGo()
{
    m_sleepInhibitor.Release();
    if (m_bHoldsHeadset && m_commands.m_pUSB)
        m_commands.m_pUSB->UnlockWriting();
    m_bHoldsHeadset = false;
}

int FirmwareDownload::StartDownloadThread(const UpdatePlan &plan, const std::array<std::uint8_t, 4> &newDspVersionBytes)
{
    Q_ASSERT(!m_hDownloadThread.joinable());
    m_plan = plan;
    m_NewDspVersionBytes = newDspVersionBytes;
    m_nUnreportedSteps = 0;
    m_bStepPending.store(false);
    m_bHoldsHeadset = false;
    // The headset's arrivals and removals are held back from the owner until
    // the download has ended; the owner lets them through again, on its own
    // thread.
    if (m_commands.m_pUSB)
        m_commands.m_pUSB->Notifier()->SetEnabled(0);
    // The machine must not suspend while firmware is written; the lock is
    // given back when the download has ended.
    m_sleepInhibitor.Take();
    try {
        m_hDownloadThread = std::thread(&FirmwareDownload::DownloadFirmwareThread, this);
    } catch (const std::system_error &) {
        qCDebug(lcFirmwareDownload, "CCommands: _beginthread failed for DownloadFirmwareThread");
        // Nothing was sent: the first processor that would have been
        // updated is reported as failed, rather than no result at all.
        ReportResult(plan.updateDsp ? DownloadResult::DspFailure : DownloadResult::McuFailure);
        return 0;
    }
    return 1;
}

void FirmwareDownload::WaitForDownloadThread()
{
    if (m_hDownloadThread.joinable())
        m_hDownloadThread.join();
}

void FirmwareDownload::DownloadFirmwareThread()
{
    ReportResult(DownloadFirmware());
}

void FirmwareDownload::ReportResult(DownloadResult result)
{
    FlushSteps(); // the last steps are never held back
    QMetaObject::invokeMethod(
        this,
        [this, result] {
            // The worker returns right after queueing this.
            WaitForDownloadThread();
            LetGo();
            Q_EMIT Finished(result);
        },
        Qt::QueuedConnection);
}

void FirmwareDownload::Step()
{
    ++m_nUnreportedSteps;
    const auto now = std::chrono::steady_clock::now();
    if (!m_bStepPending.load() && now - m_lastStepReport >= kStepInterval)
        FlushSteps();
}

void FirmwareDownload::FlushSteps()
{
    if (!m_nUnreportedSteps)
        return;
    m_bStepPending.store(true);
    m_lastStepReport = std::chrono::steady_clock::now();
    QMetaObject::invokeMethod(
        this,
        [this, steps = m_nUnreportedSteps] {
            Q_EMIT Stepped(steps);
            // The worker may report the next steps now.
            m_bStepPending.store(false);
        },
        Qt::QueuedConnection);
    m_nUnreportedSteps = 0;
}

void FirmwareDownload::EnterPhase(UpdatePhase phase)
{
    FlushSteps();
    QMetaObject::invokeMethod(this, [this, phase] { Q_EMIT PhaseChanged(phase); }, Qt::QueuedConnection);
}

DownloadResult FirmwareDownload::DownloadFirmware()
{
    // Normal priority serves as well: the download goes on either way.
    if (!RaiseThreadPriority())
        qCDebug(lcFirmwareDownload, "DownloadFirmware: Error - SetThreadPriority failed");

    // Nothing is written to a headset this download does not hold: it waits
    // a moment for another program's exchange, and gives up on a headset
    // another program's download holds or that cannot be locked at all.
    // Another program's exchange is waited for as long as one can last.
    constexpr int kReaderWaitMs = int(CCommands::kReplyTimeoutMs) + CUSB::kExchangeMarginMs;
    switch (m_commands.m_pUSB ? m_commands.m_pUSB->LockForWriting(kReaderWaitMs) : DeviceLock::Result::Unavailable) {
    case DeviceLock::Result::Locked: m_bHoldsHeadset = true; break;
    case DeviceLock::Result::Busy:
        qCDebug(lcFirmwareDownload, "StartDownloadThread: another program is updating the headset - nothing sent");
        return DownloadResult::Busy;
    case DeviceLock::Result::InUse:
        qCDebug(lcFirmwareDownload, "StartDownloadThread: another program kept reading the headset - nothing sent");
        return DownloadResult::InUse;
    case DeviceLock::Result::Unavailable:
        // Its port, or its node.
        if (!m_commands.m_pUSB->PortLockProblem().isEmpty()) {
            qCDebug(lcFirmwareDownload, "StartDownloadThread: the headset's port cannot be locked - nothing sent");
            return DownloadResult::NoPortLock;
        }
        qCDebug(lcFirmwareDownload, "StartDownloadThread: the headset cannot be held - nothing sent");
        return DownloadResult::NoCommunication;
    }
    auto failed = [this](DownloadResult whatFailed) {
        return m_commands.StillConnected() ? whatFailed : DownloadResult::Disconnected;
    };

    if (m_plan.updateDsp && !LoadDspImage())
        return failed(DownloadResult::DspFailure);
    if (m_plan.updateMcu && !LoadMcuImage())
        return failed(DownloadResult::McuFailure);
    const std::uint32_t units = ReleaseCheck::ProgressUnits(m_plan.updateDsp ? m_dspImage.size() : 0,
                                                            m_plan.updateMcu ? m_mcuImage.size() : 0);
    QMetaObject::invokeMethod(this, [this, units] { Q_EMIT RangeSet(units); }, Qt::QueuedConnection);

    const auto step = [this] { Step(); };
    if (m_plan.updateDsp) {
        EnterPhase(UpdatePhase::Dsp);
        const int ok = m_commands.DownloadDspImage(m_dspImage, m_plan.replaceSlot, m_NewDspVersionBytes, step);
        FlushSteps();
        if (!ok)
            return failed(DownloadResult::DspFailure);
    }
    if (m_plan.updateMcu) {
        EnterPhase(UpdatePhase::Mcu);
        const int ok = m_commands.DownloadMcuImage(m_mcuImage, step, [this] { EnterPhase(UpdatePhase::Restart); });
        FlushSteps();
        if (!ok)
            return failed(DownloadResult::McuFailure);
        // The headset came back on a node of its own: held again until the
        // download has ended. Should another program have it first, nothing
        // more is written; what follows only reads, one exchange at a time.
        if (m_commands.m_pUSB->LockForWriting(kReaderWaitMs) != DeviceLock::Result::Locked)
            qCDebug(lcFirmwareDownload, "DownloadFirmware: the headset came back but could not be held again");
    }
    return DownloadResult::Success;
}

int FirmwareDownload::LoadDspImage()
{
    const FirmwareRelease::Part &image = BuiltInRelease::Get().Dsp();
    if (!image.Usable())
        return 0;
    m_dspImage = image.bytes;
    return 1;
}

int FirmwareDownload::LoadMcuImage()
{
    const FirmwareRelease::Part &image = BuiltInRelease::Get().Mcu();
    // A corrupt image must never start a download.
    if (image.status == FirmwareRelease::Status::HexInvalid)
        qCDebug(lcFirmwareDownload).noquote()
            << QStringLiteral("LoadMcuImage: the MCU image is not valid Intel HEX (%1)")
                   .arg(HexImage::Fault(image.faultLine, image.fault));
    if (!image.Usable())
        return 0;
    m_mcuImage = image.bytes;
    return 1;
}

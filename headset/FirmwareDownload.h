#pragma once

#include "headset/DownloadResult.h"
#include "headset/ReleaseCheck.h"
#include "headset/SleepInhibitor.h"
#include "headset/UpdatePhase.h"
#include "headset/UpdatePlan.h"

#include <QByteArrayView>
#include <QObject>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

class CCommands;

// One installation: a worker thread that loads the embedded images the plan
// names and writes them to the headset through CCommands, DSP before MCU,
// while the machine is kept from sleeping.
//
// The plan is fixed when the download starts. What the worker learns it
// reports through the signals below, each delivered on the thread this
// object lives on (the user-interface thread) by a queued call: first
// RangeSet, then Stepped, each carrying the number of steps since the one
// before, and PhaseChanged as each transfer and the restart begin, and last
// Finished. A step report is queued only when the one before
// has been delivered and at most every 16 ms, so a transfer does not wake
// the user-interface thread once per packet; the steps of a transfer are all
// reported by its end, before Finished. When Finished is emitted the worker
// has ended and the sleep lock is given back.
//
// One writer per headset: the download holds the headset's node (CUSB::
// LockForWriting) from before its first request to its end, taken again when
// the headset comes back from its restart. When another program's download
// holds it, nothing is sent and Finished reports DownloadResult::Busy; when
// it cannot be locked at all, DownloadResult::NoCommunication. The headset's
// notifications are switched off when the download starts and left off: its
// owner switches them on again once it has the result.
class FirmwareDownload : public QObject
{
    Q_OBJECT

public:
    explicit FirmwareDownload(CCommands &commands, QObject *parent = nullptr);
    // Waits for the worker, if one runs.
    ~FirmwareDownload() override;

    // Starts the worker for PLAN; the DSP transfer, if any, writes
    // plan.replaceSlot and gives the image NEWDSPVERSIONBYTES. 1 when the
    // worker runs (Finished may still report Busy). 0 when it could not be
    // started: nothing is sent, and Finished reports the first processor
    // that would have been updated as failed.
    int StartDownloadThread(const UpdatePlan &plan, const std::array<std::uint8_t, 4> &newDspVersionBytes);
    // Waits until the worker has ended (at once when none runs).
    void WaitForDownloadThread();

    // The units of the progress range besides the images' packets: the
    // polls of the wait for the headset to restart.
    static constexpr int kReturnWaitUnits = ReleaseCheck::kRestartUnits;

Q_SIGNALS:
    void RangeSet(unsigned total);
    void Stepped(unsigned steps);
    // The worker began the DSP or the MCU transfer, or the wait for the
    // restart: queued after the steps before it.
    void PhaseChanged(UpdatePhase phase);
    void Finished(DownloadResult result);

private:
    // The worker thread's body.
    void DownloadFirmwareThread();
    DownloadResult DownloadFirmware();
    int LoadDspImage();
    int LoadMcuImage();
    // One unit of work done, reported as described above.
    void Step();
    // Reports the steps not reported yet, whether or not one is pending.
    void FlushSteps();
    // Reports the steps before it, then PHASE.
    void EnterPhase(UpdatePhase phase);
    // Queues the end of the download to this object's thread.
    void ReportResult(DownloadResult result);

    // Gives the headset and the sleep lock back (on this object's thread).
    void LetGo();

    CCommands &m_commands;
    SleepInhibitor m_sleepInhibitor;
    // This download holds the headset's node for writing.
    bool m_bHoldsHeadset = false;
    std::thread m_hDownloadThread;

    // Set before the worker starts, read only by it.
    UpdatePlan m_plan;
    std::array<std::uint8_t, 4> m_NewDspVersionBytes{};
    QByteArrayView m_dspImage;
    QByteArrayView m_mcuImage;

    // Steps: counted by the worker; the pending flag cleared on this
    // object's thread once a report has been delivered.
    unsigned m_nUnreportedSteps = 0;
    std::chrono::steady_clock::time_point m_lastStepReport{};
    std::atomic<bool> m_bStepPending{false};
};

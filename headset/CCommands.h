#pragma once

#include "headset/HeadsetInfo.h"
#include "headset/Protocol.h"
#include "headset/ReleaseManifest.h"

#include <QObject>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

class CUSB;

// The one component that talks to the headset: the command set of its two
// channels over the HID link, the release manifest, and the firmware
// download.
class CCommands
{
public:
    // The channels and command codes, as the wire format names them.
    static constexpr std::uint8_t kDspChannel = Protocol::kDspChannel;
    static constexpr std::uint8_t kMcuChannel = Protocol::kMcuChannel;
    static constexpr std::uint32_t kReplyTimeoutMs = 5000;

    static constexpr std::uint8_t GET_VERSION = Protocol::GET_VERSION;
    static constexpr std::uint8_t GET_SERIAL_NUMBER = Protocol::GET_SERIAL_NUMBER;
    static constexpr std::uint8_t GET_MODEL_NUMBER = Protocol::GET_MODEL_NUMBER;
    static constexpr std::uint8_t START_DOWNLOAD = Protocol::START_DOWNLOAD;
    static constexpr std::uint8_t DATA_PACKET = Protocol::DATA_PACKET;
    static constexpr std::uint8_t END_DOWNLOAD = Protocol::END_DOWNLOAD;
    static constexpr std::uint8_t FINISH_DOWNLOAD = Protocol::FINISH_DOWNLOAD;

    static constexpr std::uint16_t kVendorId = 0x03EB;
    static constexpr std::uint16_t kProductId = 0x2402;

    // NOTIFICATIONTARGET receives the headset's arrival and removal
    // notifications from the link (the main window).
    explicit CCommands(QObject *notificationTarget);
    ~CCommands();
    CCommands(const CCommands &) = delete;
    CCommands &operator=(const CCommands &) = delete;

    int ConnectHeadset();

    // Queries; each buffer must be zero-filled by the caller.
    int GetModelNumber(std::uint8_t buffer[16]);
    int GetSerialNumber(std::uint8_t buffer[16]);
    int GetMcuVersion(std::uint8_t buffer[20]);
    int GetDspImageInfo(int slot, std::uint8_t buffer[13]);
    // The same queries into the typed fields of a reading.
    int GetMcuVersion(McuVersion &version);
    int GetDspImageInfo(int slot, DspImageInfo &info);

    // Reads the release manifest carried in the program into MANIFEST.
    int ParseInstructionsFile(ReleaseManifest &manifest);

    // The download. The progress window receives WM_PROGRESS_RANGE, then
    // WM_PROGRESS_STEP messages, each carrying the number of steps done
    // since the one before, and last WM_PROGRESS_DONE with the
    // DownloadResult; the worker thread ends right after posting it. A step
    // message is posted only when the window has handled the one before
    // (ProgressStepsShown) and at most every 16 ms, so a transfer does not
    // wake the user-interface thread once per packet; the steps of a
    // transfer are all posted by its end.
    void SetProgressWindow(QObject *progressWnd);
    // What the DSP transfer of the next download writes: the slot it
    // overwrites and the new version it gives the image.
    void SetDspTarget(int replaceSlot, const std::array<std::uint8_t, 4> &newDspVersionBytes);
    // Called by the progress window, on its thread, when it has handled a
    // step message: the next may be posted.
    void ProgressStepsShown() { m_bStepPending.store(false); }
    int StartDownloadThread();
    // Waits until the worker thread has ended (at once when none runs).
    void WaitForDownloadThread();
    static void DownloadFirmwareThread(void *commands);
    void DownloadFirmware();

    int LoadDspImage();
    int DownloadDspImage();
    int LoadMcuImage();
    int DownloadMcuImage();
    int McuStartDownload();
    int McuEndDownload();
    int McuFinishDownload();

    std::uint32_t m_nMCUImageSize = 0;
    std::uint32_t m_nDSPImageSize = 0;
    std::unique_ptr<CUSB> m_pUSB;
    int m_bUpdateDSP = 0;
    int m_bUpdateMCU = 0;
    QObject *m_pProgressWnd = nullptr;
    const std::uint8_t *m_pDSPImage = nullptr;
    const std::uint8_t *m_pMCUImage = nullptr;

    // After FINISH_DOWNLOAD the headset restarts: the transfer pauses, then
    // waits for it to come back, polling every 100 ms, for at most
    // m_nReturnTimeoutMs.
    int m_nRestartPauseMs = 2000;
    int m_nReturnTimeoutMs = 60000;

private:
    // One request and its reply: send, then wait up to 5000 ms. The reply
    // points into the link's buffer, valid until the next exchange; the
    // parsers of Protocol read it.
    int Exchange(std::uint8_t channel, const Protocol::Request &request, Protocol::Reply &reply);
    int Exchange(std::uint8_t channel, const std::uint8_t *request, std::uint32_t count, Protocol::Reply &reply);
    int GetMcuText(std::uint8_t command, std::uint8_t buffer[16]);
    int McuCommand(std::uint8_t command, std::uint8_t expectedStatus, bool anyReply);
    void PostProgress(int message, std::uintptr_t wParam = 0);
    // One unit of work done; posted as described at SetProgressWindow.
    void Step();
    // Posts the steps not posted yet, whether or not a step message is pending.
    void FlushSteps();
    int StillConnected() const;

    QObject *m_pNotificationTarget;
    // Progress steps: counted and posted by the worker, the pending flag
    // cleared by the progress window.
    std::uintptr_t m_nUnpostedSteps = 0;
    std::chrono::steady_clock::time_point m_lastStepPost{};
    std::atomic<bool> m_bStepPending{false};
    std::thread m_hDownloadThread;
    // What the DSP transfer writes, set on the user-interface thread before
    // the download starts.
    int m_nReplaceSlot = 0;
    std::array<std::uint8_t, 4> m_NewDspVersionBytes{};
};

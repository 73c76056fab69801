#pragma once

#include "headset/HeadsetInfo.h"
#include "headset/Protocol.h"
#include "headset/ReleaseManifest.h"

#include <QByteArrayView>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CUSB;
struct HidDeviceInfo;

// The one component that talks to the headset: the command set of its two
// channels over the HID link, the release manifest, and the two firmware
// transfers (FirmwareDownload runs them on a thread of its own).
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

    CCommands();
    ~CCommands();
    CCommands(const CCommands &) = delete;
    CCommands &operator=(const CCommands &) = delete;

    int ConnectHeadset();
    // Connects to the headset plugged in at LOCATION only, and follows only
    // that one (one CCommands per headset when several are attached).
    int ConnectHeadset(const QString &location);
    // The same for DEVICE, one of AttachedHeadsets(): a command that reads
    // every attached headset enumerates them once, not once for each.
    int ConnectHeadset(const HidDeviceInfo &device);
    // The same in two steps, so that many headsets are opened at once: on
    // the thread the link is to live on, a link that follows the headset at
    // LOCATION only; then, from any thread, the headset DEVICE (at that
    // location) opened (CUSB::Connect with a device).
    void FollowHeadset(const QString &location);
    int OpenHeadset(const HidDeviceInfo &device);
    // The headsets attached now, in enumeration order.
    static std::vector<HidDeviceInfo> AttachedHeadsets();

    // Queries; each buffer must be zero-filled by the caller.
    int GetModelNumber(std::uint8_t buffer[16]);
    int GetSerialNumber(std::uint8_t buffer[16]);
    int GetMcuVersion(std::uint8_t buffer[20]);
    int GetDspImageInfo(int slot, std::uint8_t buffer[13]);
    // The same queries into the typed fields of a reading.
    int GetMcuVersion(McuVersion &version);
    int GetDspImageInfo(int slot, DspImageInfo &info);

    // Model, serial number, MCU version and both DSP images into INFO, in
    // that order; stops at the first query that fails. 1 when all answered.
    // ANSWERED, when given, is set to the number of queries that answered
    // (0 to 5): the fields of INFO that were read. TOLD, when given, is
    // called after each query that answered with the number answered so
    // far (on the calling thread).
    int ReadHeadset(HeadsetInfo &info, int *answered = nullptr, const std::function<void(int)> &told = {});

    // Reads the release manifest carried in the program into MANIFEST.
    int ParseInstructionsFile(ReleaseManifest &manifest);

    // The two transfers, run on the download's worker thread. STEP is
    // called once per unit of work done: an acknowledged packet, and while
    // the MCU restarts, each poll of the wait for it.
    using StepFunction = std::function<void()>;
    // IMAGE to slot REPLACESLOT, which then carries NEWDSPVERSIONBYTES.
    int DownloadDspImage(QByteArrayView image, int replaceSlot,
                         const std::array<std::uint8_t, 4> &newDspVersionBytes, const StepFunction &step);
    // HEXTEXT, an Intel HEX text, one packet per line; then the restart,
    // told by RESTARTING once the headset has acknowledged FINISH. A stop
    // asked for during the wait for the restart ends it at once (0): the
    // headset finishes its restart on its own.
    int DownloadMcuImage(QByteArrayView hexText, const StepFunction &step, const StepFunction &restarting = {});
    int McuStartDownload();
    int McuEndDownload();
    int McuFinishDownload();
    // How the headset answered FINISH_DOWNLOAD: Refused is a reply with
    // another status; Unknown a request that went out and whose reply never
    // came or was cut short: the headset may well be restarting into the
    // new firmware, and only reading it afterwards tells.
    enum class FinishAnswer { Acknowledged, Refused, Unknown, NotSent };
    FinishAnswer McuFinish();

    // Whether the headset is still there after a failed step: gone once the
    // link has been told of its removal, or once the host no longer lists
    // it (the removal may not have reached the link yet: its thread may be
    // busy). An I/O error most likely met a headset being unplugged, so the
    // host is given a moment to tell. From any thread.
    int StillConnected() const;

    // From any thread: every exchange from now on fails without sending, so
    // that a transfer stops after the packet in flight and leaves the
    // headset as an unplug would.
    void RequestStop() { m_bStopRequested.store(true); }
    bool StopRequested() const { return m_bStopRequested.load(); }
    // Requests are sent again (to read back a download that ended anyway).
    void AllowRequests() { m_bStopRequested.store(false); }

    std::unique_ptr<CUSB> m_pUSB;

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

    std::atomic<bool> m_bStopRequested{false};
};

#include "headset/CCommands.h"

#include "headset/CommandsTrace.h"
#include "headset/DownloadResult.h"
#include "headset/HexImage.h"
#include "headset/ManifestParser.h"
#include "headset/TextLines.h"
#include "resources/ResourceStore.h"
#include "usb/CUSB.h"
#include "usb/PrivateMessage.h"

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcCommands, "sundriftcommands", QtInfoMsg)

CCommands::CCommands(QObject *notificationTarget) : m_pNotificationTarget(notificationTarget) {}

CCommands::~CCommands()
{
    // The worker uses this object and the link to its last message.
    WaitForDownloadThread();
}

int CCommands::ConnectHeadset()
{
    m_pUSB.reset();
    m_pUSB = std::make_unique<CUSB>(m_pNotificationTarget);
    Q_ASSERT(m_pUSB);
    if (!m_pUSB->Connect(kVendorId, kProductId, 1)) {
        qCDebug(lcCommands, "Could not connect to USB device");
        return 0;
    }
    return 1;
}

int CCommands::Exchange(std::uint8_t channel, const Protocol::Request &request, Protocol::Reply &reply)
{
    return Exchange(channel, request.bytes.data(), request.count, reply);
}

int CCommands::Exchange(std::uint8_t channel, const std::uint8_t *request, std::uint32_t count, Protocol::Reply &reply)
{
    if (!m_pUSB)
        return 0;
    reply = {};
    return m_pUSB->USBExchange(channel, request, count, &reply.bytes, &reply.length, kReplyTimeoutMs);
}

int CCommands::GetMcuText(std::uint8_t command, std::uint8_t buffer[16])
{
    Protocol::Reply reply;
    if (!Exchange(kMcuChannel, Protocol::McuCommand(command), reply))
        return 0;
    return Protocol::McuText(command, reply, buffer);
}

int CCommands::GetModelNumber(std::uint8_t buffer[16])
{
    return GetMcuText(GET_MODEL_NUMBER, buffer);
}

int CCommands::GetSerialNumber(std::uint8_t buffer[16])
{
    return GetMcuText(GET_SERIAL_NUMBER, buffer);
}

int CCommands::GetMcuVersion(std::uint8_t buffer[20])
{
    Protocol::Reply reply;
    if (!Exchange(kMcuChannel, Protocol::McuVersionQuery(), reply))
        return 0;
    return Protocol::McuVersionReply(reply, buffer);
}

int CCommands::GetDspImageInfo(int slot, std::uint8_t buffer[13])
{
    Protocol::Reply reply;
    if (!Exchange(kDspChannel, Protocol::DspSlotCommand(GET_VERSION, slot), reply))
        return 0;
    return Protocol::DspImageHeader(reply, buffer);
}

int CCommands::GetMcuVersion(McuVersion &version)
{
    std::uint8_t buffer[20] = {};
    if (!GetMcuVersion(buffer))
        return 0;
    // The reply is copied from its status byte on: the version is bytes 2 to 4.
    version.slot = {buffer[2], buffer[3], buffer[4]};
    return 1;
}

int CCommands::GetDspImageInfo(int slot, DspImageInfo &info)
{
    std::uint8_t buffer[DspImageInfo::kSize] = {};
    if (!GetDspImageInfo(slot, buffer))
        return 0;
    std::copy(std::begin(buffer), std::end(buffer), info.bytes.begin());
    return 1;
}

int CCommands::ParseInstructionsFile(ReleaseManifest &manifest)
{
    ResourceStore::Status status;
    const QByteArrayView text = ResourceStore::Find("INSTRUCTIONS_FILE", 128, &status);
    if (status == ResourceStore::Status::NotFound) {
        qCDebug(lcCommands, "Could not find instructions text file resource - aborting...");
        return 0;
    }
    if (status == ResourceStore::Status::NotLoaded) {
        qCDebug(lcCommands, "Could not load MCU instructions text file resource - aborting...");
        return 0;
    }
    return ManifestParser::Parse(text, manifest) >= 2 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The download

namespace {

constexpr std::uint32_t kDspPacketBytes = Protocol::kDspPacketBytes;
constexpr std::uint32_t kMcuUnitBytes = Protocol::kMcuUnitBytes;
constexpr int kReturnWaitUnits = 160;
constexpr int kPollMs = 100;
// A screen shows no more than about 60 pictures a second: step messages
// more often than this would only wake the user-interface thread.
constexpr std::chrono::milliseconds kStepInterval{16};
// How long a removal may take to reach the link after an I/O error.
constexpr int kRemovalSettleMs = 1000;

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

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

void CCommands::SetProgressWindow(QObject *progressWnd)
{
    m_pProgressWnd = progressWnd;
}

void CCommands::SetDspTarget(int replaceSlot, const std::array<std::uint8_t, 4> &newDspVersionBytes)
{
    m_nReplaceSlot = replaceSlot;
    m_NewDspVersionBytes = newDspVersionBytes;
}

int CCommands::StartDownloadThread()
{
    Q_ASSERT(!m_hDownloadThread.joinable());
    m_nUnpostedSteps = 0;
    m_bStepPending.store(false);
    try {
        m_hDownloadThread = std::thread(&CCommands::DownloadFirmwareThread, this);
    } catch (const std::system_error &) {
        qCDebug(lcCommands, "CCommands: _beginthread failed for DownloadFirmwareThread");
        return 0;
    }
    return 1;
}

void CCommands::WaitForDownloadThread()
{
    if (m_hDownloadThread.joinable())
        m_hDownloadThread.join();
}

void CCommands::DownloadFirmwareThread(void *commands)
{
    static_cast<CCommands *>(commands)->DownloadFirmware();
}

void CCommands::PostProgress(int message, std::uintptr_t wParam)
{
    if (message == WM_PROGRESS_DONE)
        FlushSteps(); // the last steps are never held back
    QCoreApplication::postEvent(m_pProgressWnd, new PrivateMessage(message, wParam));
}

void CCommands::Step()
{
    ++m_nUnpostedSteps;
    const auto now = std::chrono::steady_clock::now();
    if (!m_bStepPending.load() && now - m_lastStepPost >= kStepInterval)
        FlushSteps();
}

void CCommands::FlushSteps()
{
    if (!m_nUnpostedSteps)
        return;
    m_bStepPending.store(true);
    m_lastStepPost = std::chrono::steady_clock::now();
    QCoreApplication::postEvent(m_pProgressWnd, new PrivateMessage(WM_PROGRESS_STEP, m_nUnpostedSteps));
    m_nUnpostedSteps = 0;
}

int CCommands::StillConnected() const
{
    if (!m_pUSB)
        return 0;
    // An exchange that failed with an I/O error most likely met a headset
    // being unplugged, and the user-interface thread learns of the removal
    // a moment later: give it that moment before judging.
    if (m_pUSB->LastOutcome() == CUSB::Outcome::IoError) {
        for (int waited = 0; waited < kRemovalSettleMs && m_pUSB->m_bConnected.load(); waited += 20)
            Sleep(20);
    }
    return m_pUSB->m_bConnected.load();
}

void CCommands::DownloadFirmware()
{
    Q_ASSERT(m_pProgressWnd);
    // Normal priority serves as well: the download goes on either way.
    if (!RaiseThreadPriority())
        qCDebug(lcCommands, "DownloadFirmware: Error - SetThreadPriority failed");

    m_pUSB->Notifier()->SetEnabled(0);

    std::uint32_t units = 0;
    if (m_bUpdateDSP) {
        if (!LoadDspImage()) {
            PostProgress(WM_PROGRESS_DONE, StillConnected() ? DOWNLOAD_DSP_FAILURE : DOWNLOAD_DISCONNECTED);
            return;
        }
        units += m_nDSPImageSize / kDspPacketBytes;
    }
    if (m_bUpdateMCU) {
        if (!LoadMcuImage()) {
            PostProgress(WM_PROGRESS_DONE, StillConnected() ? DOWNLOAD_MCU_FAILURE : DOWNLOAD_DISCONNECTED);
            return;
        }
        units += m_nMCUImageSize / kMcuUnitBytes;
    }
    units += kReturnWaitUnits;
    PostProgress(WM_PROGRESS_RANGE, units);

    if (m_bUpdateDSP && !DownloadDspImage()) {
        PostProgress(WM_PROGRESS_DONE, StillConnected() ? DOWNLOAD_DSP_FAILURE : DOWNLOAD_DISCONNECTED);
        return;
    }
    if (m_bUpdateMCU && !DownloadMcuImage()) {
        PostProgress(WM_PROGRESS_DONE, StillConnected() ? DOWNLOAD_MCU_FAILURE : DOWNLOAD_DISCONNECTED);
        return;
    }
    PostProgress(WM_PROGRESS_DONE, DOWNLOAD_SUCCESS);
}

int CCommands::LoadDspImage()
{
    const QByteArrayView image = ResourceStore::Find("DSP_FIRMWARE_IMAGE", 141);
    if (image.isEmpty())
        return 0;
    m_pDSPImage = reinterpret_cast<const std::uint8_t *>(image.data());
    m_nDSPImageSize = static_cast<std::uint32_t>(image.size());
    return 1;
}

int CCommands::DownloadDspImage()
{
    // However the transfer ends, its last steps are posted.
    struct FlushOnExit
    {
        CCommands *c;
        ~FlushOnExit() { c->FlushSteps(); }
    } flush{this};
    std::uint8_t Buffer[64] = {};
    Protocol::Reply reply;
    Q_ASSERT(m_pUSB && m_pDSPImage);

    if (!Exchange(kDspChannel, Protocol::DspSlotCommand(START_DOWNLOAD, m_nReplaceSlot), reply))
        return 0;
    if (!Protocol::DspAcknowledged(START_DOWNLOAD, reply)) {
        qCDebug(lcCommands, "Did not receive an ACK to START_DOWNLOAD command");
        return 0;
    }

    std::uint32_t checksum = 0;
    for (std::uint32_t i = 0; i < m_nDSPImageSize; ++i)
        checksum += m_pDSPImage[i];

    // The buffer is not cleared between packets: after a short last payload
    // it still holds bytes of the packet before, which carry no meaning.
    const std::uint8_t *next = m_pDSPImage;
    std::uint32_t remaining = m_nDSPImageSize;
    int packet = 0;
    while (remaining > 0) {
        const std::uint32_t n = remaining > kDspPacketBytes ? kDspPacketBytes : remaining;
        Buffer[0] = DATA_PACKET;
        Buffer[1] = static_cast<std::uint8_t>(n);
        std::memcpy(Buffer + 2, next, n);
        if (!Exchange(kDspChannel, Buffer, 63, reply))
            return 0;
        ++packet;
        if (!Protocol::DspAcknowledged(DATA_PACKET, reply)) {
            qCDebug(lcCommands, "Did not receive an ACK to DATA_PACKET %d - aborting", packet);
            return 0;
        }
        Step();
        next += n;
        remaining -= n;
    }

    Buffer[0] = END_DOWNLOAD;
    Buffer[1] = 0x08;
    for (int b = 0; b < 4; ++b)
        Buffer[2 + b] = static_cast<std::uint8_t>(checksum >> (8 * b));
    std::memcpy(Buffer + 6, m_NewDspVersionBytes.data(), 4);
    if (!Exchange(kDspChannel, Buffer, 10, reply))
        return 0;
    if (!Protocol::DspAcknowledged(END_DOWNLOAD, reply)) {
        qCDebug(lcCommands, "Did not receive an ACK to END_DOWNLOAD");
        return 0;
    }
    return 1;
}

int CCommands::LoadMcuImage()
{
    const QByteArrayView image = ResourceStore::Find("MCU_FIRMWARE_IMAGE", 142);
    if (image.isEmpty())
        return 0;
    // A corrupt image must never start a download.
    QString why;
    if (!HexImage::Check(image, &why)) {
        qCDebug(lcCommands).noquote() << QStringLiteral("LoadMcuImage: the MCU image is not valid Intel HEX (%1)").arg(why);
        return 0;
    }
    m_pMCUImage = reinterpret_cast<const std::uint8_t *>(image.data());
    m_nMCUImageSize = static_cast<std::uint32_t>(image.size());
    return 1;
}

int CCommands::McuCommand(std::uint8_t command, std::uint8_t expectedStatus, bool anyReply)
{
    Protocol::Reply reply;
    if (!Exchange(kMcuChannel, Protocol::McuCommand(command), reply))
        return 0;
    return anyReply ? 1 : Protocol::McuStatusIs(command, reply, expectedStatus);
}

int CCommands::McuStartDownload()
{
    return McuCommand(START_DOWNLOAD, Protocol::kMcuOk, true);
}

int CCommands::McuEndDownload()
{
    return McuCommand(END_DOWNLOAD, Protocol::kMcuEndStatus, false);
}

int CCommands::McuFinishDownload()
{
    return McuCommand(FINISH_DOWNLOAD, Protocol::kMcuOk, false);
}

int CCommands::DownloadMcuImage()
{
    struct FlushOnExit
    {
        CCommands *c;
        ~FlushOnExit() { c->FlushSteps(); }
    } flush{this};
    std::uint8_t Buffer[70] = {};
    Protocol::Reply reply;
    Q_ASSERT(m_pUSB && m_pMCUImage);

    if (!McuStartDownload())
        return 0;

    // One DATA_PACKET per line of the HEX text, the line end left out.
    const char *text = reinterpret_cast<const char *>(m_pMCUImage);
    const QByteArrayView sASCII_MCUFirmware(text, m_nMCUImageSize);
    Buffer[0] = Protocol::kMcuFrame;
    Buffer[2] = 0x00;
    Buffer[3] = DATA_PACKET;
    Buffer[4] = 0x00;
    int packet = 0;
    TextLines lines(sASCII_MCUFirmware);
    QByteArrayView sParsedLine;
    while (lines.Next(sParsedLine)) {
        const int t = static_cast<int>(sParsedLine.size());
        if (t > HexImage::kMaxLineLength) {
            qCDebug(lcCommands, "DATA_PACKET %d: line of %d characters does not fit a packet - aborting", packet + 1, t);
            return 0;
        }
        Buffer[1] = static_cast<std::uint8_t>(t + 3);
        std::memcpy(Buffer + 5, sParsedLine.data(), t);
        Buffer[5 + t] = 0;
        if (lines.AtEnd())
            Buffer[4] = 0x01; // the last line
        if (!Exchange(kMcuChannel, Buffer, static_cast<std::uint32_t>(t + 5), reply))
            return 0;
        ++packet;
        if (!Protocol::McuStatusIs(DATA_PACKET, reply, Protocol::kMcuOk)) {
            qCDebug(lcCommands, "Did not receive an ACK to DATA_PACKET %d - aborting", packet);
            return 0;
        }
        Step();
    }

    if (!McuEndDownload()) {
        m_pUSB->Notifier()->SetEnabled(1);
        return 0;
    }
    const unsigned arrivalsBefore = m_pUSB->Arrivals();
    if (!McuFinishDownload()) {
        m_pUSB->Notifier()->SetEnabled(1);
        return 0;
    }

    // The headset restarts into the new firmware: the transfer is over once
    // the link has seen it leave and come back, however late it leaves, but
    // not for ever.
    Sleep(m_nRestartPauseMs);
    for (int waited = 0; m_pUSB->Arrivals() == arrivalsBefore || !m_pUSB->m_bConnected.load(); waited += kPollMs) {
        if (waited >= m_nReturnTimeoutMs) {
            qCDebug(lcCommands, "DownloadMcuImage: the headset did not come back within %d ms", m_nReturnTimeoutMs);
            return 0;
        }
        Sleep(kPollMs);
        Step();
    }
    return 1;
}

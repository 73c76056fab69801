/*
 * Turns each headset operation into request and reply pairs over one CUSB link, which a connect
 * call has to create first. The queries, the manifest reading and both transfers return 1 or 0,
 * and every request passes through Exchange, where the stop flag is checked before anything is
 * sent. Replies are judged by the parsers of Protocol; this code decides the order of requests and
 * when to give up. The transfers block their thread while RequestStop may come from another one,
 * which is why the flag is atomic. After a failed step, StillConnected uses the link's last
 * outcome to tell a lost headset from a failed command.
 */
#include "headset/CCommands.h"

#include "headset/BuiltInRelease.h"
#include "headset/CommandsTrace.h"
#include "headset/HexImage.h"
#include "headset/TextLines.h"
#include "usb/CUSB.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

Q_LOGGING_CATEGORY(lcCommands, "sundriftcommands", QtInfoMsg)

CCommands::CCommands() = default;

// Defined here, where CUSB is a complete type: the header only declares it, and unique_ptr needs
// the full type to delete the link.
CCommands::~CCommands() = default;

int CCommands::ConnectHeadset()
{
    // The old link is destroyed before the new one is built. Assigning make_unique alone would
    // construct the second link while the first still existed.
    m_pUSB.reset();
    m_pUSB = std::make_unique<CUSB>();
    Q_ASSERT(m_pUSB);
    // On failure the new link stays in m_pUSB, so a non-null pointer does not mean that a headset
    // is open.
    if (!m_pUSB->Connect(kVendorId, kProductId, 1)) {
        qCDebug(lcCommands, "Could not connect to USB device");
        return 0;
    }
    return 1;
}

int CCommands::ConnectHeadset(const QString &location)
{
    m_pUSB.reset();
    m_pUSB = std::make_unique<CUSB>();
    if (!m_pUSB->Connect(kVendorId, kProductId, location)) {
        qCDebug(lcCommands, "Could not connect to USB device");
        return 0;
    }
    return 1;
}

int CCommands::ConnectHeadset(const HidDeviceInfo &device)
{
    FollowHeadset(QString::fromStdString(device.location));
    return OpenHeadset(device);
}

// Leaves a link that is bound and set up for notifications but has opened no device yet;
// OpenHeadset does that.
void CCommands::FollowHeadset(const QString &location)
{
    m_pUSB.reset();
    m_pUSB = std::make_unique<CUSB>();
    m_pUSB->BindTo(location);
    m_pUSB->SetupNotificationWindow();
}

// FollowHeadset must have run before: the link is used here without a null check.
int CCommands::OpenHeadset(const HidDeviceInfo &device)
{
    if (!m_pUSB->Connect(kVendorId, kProductId, device)) {
        qCDebug(lcCommands, "Could not connect to USB device");
        return 0;
    }
    return 1;
}

std::vector<HidDeviceInfo> CCommands::AttachedHeadsets()
{
    return CUSB::Attached(kVendorId, kProductId);
}

// The && chain stops at the first 0, so later queries are not sent. If model and serial number
// answer and the MCU version fails, n is 2, TOLD has been called with 1 and 2, and the result is 0
// with those two fields filled.
int CCommands::ReadHeadset(HeadsetInfo &info, int *answered, const std::function<void(int)> &told)
{
    // Cleared first, so that nothing from an earlier reading survives in the fields that are not
    // reached.
    info = HeadsetInfo();
    int n = 0;
    // Each query in turn; the first that fails ends the reading.
    const auto answeredNow = [&](int ok) {
        if (!ok)
            return false;
        ++n;
        if (told)
            told(n);
        return true;
    };
    answeredNow(GetModelNumber(info.modelNumber.data())) && answeredNow(GetSerialNumber(info.serialNumber.data())) &&
        answeredNow(GetMcuVersion(info.mcuVersion)) && answeredNow(GetDspImageInfo(1, info.dspImage[0])) &&
        answeredNow(GetDspImageInfo(2, info.dspImage[1]));
    if (answered)
        *answered = n;
    return n == 5 ? 1 : 0;
}

int CCommands::Exchange(std::uint8_t channel, const Protocol::Request &request, Protocol::Reply &reply)
{
    return Exchange(channel, request.bytes.data(), request.count, reply);
}

// Gives 0 without a link, after a stop request, or when the link's own exchange fails. The
// caller's buffer behind REQUEST has to live until this returns.
int CCommands::Exchange(std::uint8_t channel, const std::uint8_t *request, std::uint32_t count, Protocol::Reply &reply)
{
    if (!m_pUSB)
        return 0;
    // Emptied before the stop check, so a request that is not sent cannot leave the previous
    // reply's bytes and length to be parsed again.
    reply = {};
    if (m_bStopRequested.load()) {
        qCDebug(lcCommands, "Stopped by the user - a request of %u bytes on channel %u was not sent", count, channel);
        return 0;
    }
    // A stop also ends the wait for the reply in flight.
    return m_pUSB->USBExchange(channel, request, count, &reply.bytes, &reply.length, kReplyTimeoutMs,
                               &m_bStopRequested);
}

// The command code is used twice: to build the request and to let the parser match the reply
// against it.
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

// VERSION is written only after a successful query; on failure it keeps what the caller had in it.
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

// A missing or unloaded resource returns before MANIFEST is handed on. In the other cases
// ApplyManifest runs first and usability decides just the result, so 0 does not imply that the
// manifest was left alone.
int CCommands::ParseInstructionsFile(ReleaseManifest &manifest)
{
    const FirmwareRelease &release = BuiltInRelease::Get();
    switch (release.ManifestPart().status) {
    case FirmwareRelease::Status::Missing:
        qCDebug(lcCommands, "Could not find instructions text file resource - aborting...");
        return 0;
    case FirmwareRelease::Status::NotLoaded:
        qCDebug(lcCommands, "Could not load MCU instructions text file resource - aborting...");
        return 0;
    default:
        break;
    }
    release.ApplyManifest(manifest);
    return release.ManifestPart().Usable() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The transfers

namespace {

constexpr std::uint32_t kDspPacketBytes = Protocol::kDspPacketBytes;
// Both restart waits sleep in slices of this length, which bounds how long a sleep can delay
// noticing a stop request.
constexpr int kPollMs = 100;
// How long a removal may take to show after an I/O error, and how often
// the host is asked meanwhile.
constexpr int kRemovalSettleMs = 1000;
constexpr int kSettlePollMs = 50;

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

// The link's removal flag settles the matter at once; otherwise the last outcome decides how far
// the host is asked. This may block for about a second after an I/O error.
int CCommands::StillConnected() const
{
    if (!m_pUSB || !m_pUSB->m_bConnected.load())
        return 0;
    switch (m_pUSB->LastOutcome()) {
    case CUSB::Outcome::IoError:
        // Looks at 0, 50, 100 and so on up to 1000 ms: 21 looks with 20 sleeps between them. The
        // first sign of removal ends the wait early.
        for (int waited = 0;; waited += kSettlePollMs) {
            if (!m_pUSB->m_bConnected.load() || !m_pUSB->StillListed())
                return 0;
            if (waited >= kRemovalSettleMs)
                return 1;
            Sleep(kSettlePollMs);
        }
    case CUSB::Outcome::TimedOut:
    case CUSB::Outcome::Stopped: return m_pUSB->StillListed() ? 1 : 0;
    // These outcomes do not point to a removal, so the connected flag tested above is enough.
    case CUSB::Outcome::Ok:
    case CUSB::Outcome::Busy:
    case CUSB::Outcome::InUse: break;
    }
    return 1;
}

// START, the data packets and END each have to be acknowledged before the next request goes out. A
// failure returns at once and sends nothing further to the headset.
int CCommands::DownloadDspImage(QByteArrayView image, int replaceSlot,
                                const std::array<std::uint8_t, 4> &newDspVersionBytes, const StepFunction &step)
{
    Protocol::Reply reply;
    Q_ASSERT(m_pUSB);
    const auto *data = reinterpret_cast<const std::uint8_t *>(image.data());
    const auto size = static_cast<std::uint32_t>(image.size());

    if (!Exchange(kDspChannel, Protocol::DspSlotCommand(START_DOWNLOAD, replaceSlot), reply))
        return 0;
    if (!Protocol::DspAcknowledged(START_DOWNLOAD, reply)) {
        qCDebug(lcCommands, "Did not receive an ACK to START_DOWNLOAD command");
        return 0;
    }

    // The plain sum of the image bytes, wrapping modulo 2^32. It is taken from the image and not
    // from the packets, so leftover bytes after a short last payload do not count.
    std::uint32_t checksum = 0;
    for (std::uint32_t i = 0; i < size; ++i)
        checksum += data[i];

    // One request for the whole image: after a short last payload it still
    // holds bytes of the packet before, as the headset has always seen it.
    Protocol::Request packet;
    const std::uint8_t *next = data;
    std::uint32_t remaining = size;
    int number = 0;
    while (remaining > 0) {
        // An image of two full packets and 10 bytes makes three rounds, the last with n = 10. An
        // empty image makes none, and END follows START with checksum 0.
        const std::uint32_t n = remaining > kDspPacketBytes ? kDspPacketBytes : remaining;
        Protocol::DspDataPacket(packet, next, n);
        if (!Exchange(kDspChannel, packet, reply))
            return 0;
        ++number;
        if (!Protocol::DspAcknowledged(DATA_PACKET, reply)) {
            qCDebug(lcCommands, "Did not receive an ACK to DATA_PACKET %d - aborting", number);
            return 0;
        }
        step();
        next += n;
        remaining -= n;
    }

    if (!Exchange(kDspChannel, Protocol::DspEndDownload(checksum, newDspVersionBytes), reply))
        return 0;
    if (!Protocol::DspAcknowledged(END_DOWNLOAD, reply)) {
        qCDebug(lcCommands, "Did not receive an ACK to END_DOWNLOAD");
        return 0;
    }
    return 1;
}

// With ANYREPLY a completed exchange is enough and EXPECTEDSTATUS is not looked at.
int CCommands::McuCommand(std::uint8_t command, std::uint8_t expectedStatus, bool anyReply)
{
    Protocol::Reply reply;
    if (!Exchange(kMcuChannel, Protocol::McuCommand(command), reply))
        return 0;
    return anyReply ? 1 : Protocol::McuStatusIs(command, reply, expectedStatus);
}

// Any reply lets the transfer begin; its status is not examined.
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
    return McuFinish() == FinishAnswer::Acknowledged ? 1 : 0;
}

CCommands::FinishAnswer CCommands::McuFinish()
{
    Protocol::Reply reply;
    if (!Exchange(kMcuChannel, Protocol::McuCommand(FINISH_DOWNLOAD), reply)) {
        if (!m_pUSB || !m_pUSB->LastRequestSent())
            return FinishAnswer::NotSent;
        qCDebug(lcCommands, "FINISH_DOWNLOAD was sent and no reply came - the headset may be restarting");
        return FinishAnswer::Unknown;
    }
    // The length is tested before the status byte is read, since that byte exists only in a reply
    // of at least kMcuStatusAt + 1 bytes.
    if (reply.length < Protocol::kMcuStatusAt + 1) {
        qCDebug(lcCommands, "The reply to FINISH_DOWNLOAD is cut short (%u bytes) - the headset may be restarting",
                reply.length);
        return FinishAnswer::Unknown;
    }
    if (!Protocol::McuStatusIs(FINISH_DOWNLOAD, reply, Protocol::kMcuOk)) {
        qCDebug(lcCommands, "FINISH_DOWNLOAD refused with status 0x%02X", reply.bytes[Protocol::kMcuStatusAt]);
        return FinishAnswer::Refused;
    }
    return FinishAnswer::Acknowledged;
}

// Runs in three stages: START and one packet per line, then END and FINISH, then the wait for the
// restart. A 1 means the headset is back, or, after an unanswered FINISH, still present at the
// timeout; it does not prove which firmware runs.
int CCommands::DownloadMcuImage(QByteArrayView hexText, const StepFunction &step, const StepFunction &restarting)
{
    Protocol::Reply reply;
    Q_ASSERT(m_pUSB);

    if (!McuStartDownload())
        return 0;

    // One DATA_PACKET per line of the HEX text, the line end left out.
    Protocol::Request packet;
    int number = 0;
    TextLines lines(hexText);
    QByteArrayView line;
    while (lines.Next(line)) {
        const int t = static_cast<int>(line.size());
        // A line of exactly kMaxLineLength still fits. The check comes as each line is reached, so
        // earlier lines have already been sent when it aborts.
        if (t > HexImage::kMaxLineLength) {
            qCDebug(lcCommands, "DATA_PACKET %d: line of %d characters does not fit a packet - aborting", number + 1, t);
            return 0;
        }
        // AtEnd is asked after Next has taken the line, so it is true for the packet that carries
        // the last one.
        Protocol::McuDataPacket(packet, reinterpret_cast<const std::uint8_t *>(line.data()),
                                static_cast<std::uint32_t>(t), lines.AtEnd());
        if (!Exchange(kMcuChannel, packet, reply))
            return 0;
        ++number;
        if (!Protocol::McuStatusIs(DATA_PACKET, reply, Protocol::kMcuOk)) {
            qCDebug(lcCommands, "Did not receive an ACK to DATA_PACKET %d - aborting", number);
            return 0;
        }
        step();
    }

    // A failed END or FINISH ends the transfer; the headset's notifications
    // stay held back until the download's owner has its result.
    if (!McuEndDownload())
        return 0;
    // Counted before FINISH is sent. Counted afterwards, a quick return could already be included,
    // and the loop below would wait for a second arrival until it timed out.
    const unsigned arrivalsBefore = m_pUSB->Arrivals();
    // A FINISH without a whole reply is not a refusal: the headset may have
    // acted on it and be restarting. It is waited for as after a good one,
    // and the reading afterwards tells what it runs.
    const FinishAnswer finished = McuFinish();
    switch (finished) {
    case FinishAnswer::Acknowledged:
    case FinishAnswer::Unknown: break;
    case FinishAnswer::Refused:
    case FinishAnswer::NotSent: return 0;
    }

    // The headset restarts into the new firmware: the transfer is over once
    // the link has seen it leave and come back, however late it leaves, but
    // not for ever.
    if (restarting)
        restarting();
    const auto stopped = [this] {
        if (!StopRequested())
            return false;
        qCDebug(lcCommands, "DownloadMcuImage: stopped while the headset restarts");
        return true;
    };
    // The last slice is cut to what remains: a pause of 250 ms sleeps 100, 100 and 50, and the
    // default 2000 ms takes 20 slices.
    for (int paused = 0; paused < m_nRestartPauseMs; paused += kPollMs) {
        if (stopped())
            return 0;
        Sleep(std::min(kPollMs, m_nRestartPauseMs - paused));
    }
    // Being connected is not enough, as the headset may not have left yet; a new arrival is not
    // enough either, as it may have gone again. WAITED adds up the sleeps alone, so 60000 ms means
    // 600 polls plus the time the calls take.
    for (int waited = 0; m_pUSB->Arrivals() == arrivalsBefore || !m_pUSB->m_bConnected.load(); waited += kPollMs) {
        if (waited >= m_nReturnTimeoutMs) {
            qCDebug(lcCommands, "DownloadMcuImage: the headset did not come back within %d ms", m_nReturnTimeoutMs);
            // After a FINISH whose answer never came, a headset that stayed
            // is read to tell what it runs.
            return finished == FinishAnswer::Unknown && m_pUSB->m_bConnected.load() && m_pUSB->StillListed() ? 1 : 0;
        }
        if (stopped())
            return 0;
        // The host's word on its leaving and coming back may be lost: the
        // link also looks for it at its port on every poll.
        m_pUSB->LookForHeadset();
        Sleep(kPollMs);
        step();
    }
    return 1;
}

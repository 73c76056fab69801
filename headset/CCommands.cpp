#include "headset/CCommands.h"

#include "headset/CommandsTrace.h"
#include "headset/ManifestParser.h"
#include "resources/ResourceStore.h"
#include "usb/CUSB.h"

#include <cstring>

Q_LOGGING_CATEGORY(lcCommands, "sundriftcommands", QtInfoMsg)

CCommands::CCommands(CommandsOwner *owner) : m_pOwner(owner) {}

CCommands::~CCommands() = default;

int CCommands::ConnectHeadset()
{
    m_pUSB.reset();
    m_pUSB = std::make_unique<CUSB>(m_pOwner->NotificationTarget());
    Q_ASSERT(m_pUSB);
    if (!m_pUSB->Connect(kVendorId, kProductId, 1)) {
        qCDebug(lcCommands, "Could not connect to USB device");
        return 0;
    }
    return 1;
}

int CCommands::Exchange(std::uint8_t channel, const std::uint8_t *request, std::uint32_t count,
                        const std::uint8_t **reply)
{
    if (!m_pUSB)
        return 0;
    if (!m_pUSB->USBSend(channel, request, count))
        return 0;
    return m_pUSB->USBGetResponse(reply, kReplyTimeoutMs);
}

int CCommands::GetMcuText(std::uint8_t command, std::uint8_t buffer[16])
{
    const std::uint8_t Buffer[64] = {0x55, 0x02, 0x00, command};
    const std::uint8_t *reply = nullptr;
    if (!Exchange(kMcuChannel, Buffer, 4, &reply))
        return 0;
    // Byte 1 counts the bytes after it; the text starts at byte 4.
    const int length = reply[1];
    if (length < 2 || length - 2 > 16) {
        qCDebug(lcCommands, "Reply to command 0x%02X carries a length of %d - rejected", command, length);
        return 0;
    }
    std::memcpy(buffer, reply + 4, length - 2);
    return 1;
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
    const std::uint8_t Buffer[64] = {0x55, 0x03, 0x00, GET_VERSION, 0x01};
    const std::uint8_t *reply = nullptr;
    if (!Exchange(kMcuChannel, Buffer, 5, &reply))
        return 0;
    // L bytes from byte 3: the status, the command, then the version.
    const int length = reply[1];
    if (length > 20) {
        qCDebug(lcCommands, "Reply to command 0x%02X carries a length of %d - rejected", GET_VERSION, length);
        return 0;
    }
    std::memcpy(buffer, reply + 3, length);
    return 1;
}

int CCommands::GetDspImageInfo(int slot, std::uint8_t buffer[13])
{
    const std::uint8_t Buffer[64] = {GET_VERSION, 0x01, static_cast<std::uint8_t>(slot)};
    const std::uint8_t *reply = nullptr;
    if (!Exchange(kDspChannel, Buffer, 3, &reply))
        return 0;
    std::memcpy(buffer, reply + 2, 13);
    return 1;
}

int CCommands::ParseInstructionsFile()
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
    return ManifestParser::Parse(text, m_pOwner->Manifest()) >= 2 ? 1 : 0;
}

#pragma once

#include "usb/DeviceChange.h"
#include "usb/HidBackend.h"
#include "usb/HidCaps.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "usb/DeviceEventNotifier.h"
#include "usb/DeviceMonitor.h"

// The program's only path to the headset: finds its HID interface by vendor
// and product, opens it, moves single reports with time-outs, and follows
// the headset leaving and coming back.
//
// Connect, OpenDevice and the device-change handling run on the
// user-interface thread; USBSend and USBGetResponse on whichever one thread
// is talking to the headset at the time. m_bConnected may be read anywhere.
class CUSB : public QObject
{
    Q_OBJECT
public:
    static constexpr int kReportBufferSize = 65;
    static constexpr std::uint32_t kMaxSendCount = 63;

    // ownerWnd receives the headset notifications. A null backend means the
    // platform's own.
    explicit CUSB(QObject *ownerWnd, std::unique_ptr<HidBackend> backend = nullptr,
                  std::unique_ptr<DeviceMonitor> monitor = nullptr);
    ~CUSB() override;

    int Connect(int vendorId, int productId, int deviceNumber);
    int OpenDevice();
    int USBSend(std::uint8_t reportId, const std::uint8_t *data, std::uint32_t count);
    // On success *response points at the byte after the report ID, in the
    // link's own buffer: valid until the next USBGetResponse.
    int USBGetResponse(const std::uint8_t **response, std::uint32_t timeoutMs);

    int SetupNotificationWindow();
    void OnDeviceChange(const DeviceChange &change);

    // How the last USBSend or USBGetResponse ended.
    enum class Outcome { Ok, TimedOut, IoError };
    Outcome LastOutcome() const { return m_lastOutcome.load(); }

    DeviceEventNotifier *Notifier() const { return m_pNotifier.get(); }
    QString DevicePath() const { return m_pDevicePath; }
    HidCaps Caps() const { return m_Caps; }

    // The headset is open and present. Written only on the user-interface
    // thread, after the notification about the change has been handled.
    std::atomic<int> m_bConnected{0};

private:
    std::atomic<Outcome> m_lastOutcome{Outcome::Ok};
    void CloseDevice();

    std::unique_ptr<HidBackend> m_backend;
    std::uint8_t m_InputReport[kReportBufferSize] = {};
    QString m_pDevicePath; // null when no headset was found
    std::unique_ptr<HidDevice> m_hUSBDevice;
    HidCaps m_Caps;
    std::unique_ptr<DeviceEventNotifier> m_pNotifier;
    std::unique_ptr<DeviceMonitor> m_monitor;
    int m_nVendorID = 0;
    int m_nProductID = 0;
    int m_nDeviceNumber = 0;
    int m_bNotificationsRegistered = 0;
    // Held by every report exchange and by a reopen, so that an arrival never
    // replaces the device under a transfer in flight.
    std::mutex m_ioMutex;
};

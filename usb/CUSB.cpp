#include "usb/CUSB.h"

#include "usb/DeviceEventNotifier.h"
#include "usb/DeviceMonitor.h"
#include "usb/UsbTrace.h"

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

Q_LOGGING_CATEGORY(lcUsb, "usb", QtInfoMsg)

namespace {
constexpr int kWriteTimeoutMs = 5000;
// hidraw keeps up to 64 input reports; that many reads empty its queue.
constexpr int kInputQueueLength = 64;

// Reads and drops whatever the device has queued, without waiting.
void DiscardQueuedReports(HidDevice &device)
{
    std::uint8_t discard[CUSB::kReportBufferSize];
    for (int i = 0; i < kInputQueueLength && device.Read(discard, sizeof discard, 0) > 0; ++i) {
    }
}

// The platform's monitor, one for all the links on this thread: a program
// that follows many headsets listens to the host once, and each link takes
// the changes that concern its own headset. It goes with the last of them.
std::shared_ptr<DeviceMonitor> SharedMonitor()
{
    thread_local std::weak_ptr<DeviceMonitor> shared;
    std::shared_ptr<DeviceMonitor> monitor = shared.lock();
    if (!monitor) {
        monitor = DeviceMonitor::CreatePlatformMonitor();
        shared = monitor;
    }
    return monitor;
}
} // namespace

CUSB::CUSB(std::unique_ptr<HidBackend> backend, std::shared_ptr<DeviceMonitor> monitor)
    : m_backend(backend ? std::move(backend) : HidBackend::CreatePlatformBackend()),
      m_pNotifier(std::make_unique<DeviceEventNotifier>()),
      m_monitor(std::move(monitor))
{
}

CUSB::~CUSB()
{
    // The monitor goes first: no device change may arrive half way through.
    if (m_monitor)
        disconnect(m_monitor.get(), nullptr, this, nullptr);
    m_monitor.reset();
    CloseDevice();
}

void CUSB::CloseDevice()
{
    std::lock_guard<std::mutex> lock(m_ioMutex);
    m_hUSBDevice.reset();
    m_nodeLock.Close();
    m_portLock.Release();
}

QString CUSB::PortLockProblem(Reader reader)
{
    std::lock_guard<std::mutex> lock(m_ioMutex);
    return m_portLockProblem.Text(reader);
}

QString CUSB::PortLockRemedy(Reader reader)
{
    std::lock_guard<std::mutex> lock(m_ioMutex);
    return m_portLockRemedy.Text(reader);
}

int CUSB::Connect(int vendorId, int productId, int deviceNumber)
{
    if (!FindAndOpen(vendorId, productId, deviceNumber))
        return 0;
    SetupNotificationWindow();
    m_pNotifier->NotifyArrival();
    m_bConnected.store(1);
    ++m_nArrivals;
    return 1;
}

int CUSB::Connect(int vendorId, int productId, const QString &location)
{
    m_location = location;
    return ConnectFound(FindAndOpen(vendorId, productId, 1));
}

int CUSB::Connect(int vendorId, int productId, const HidDeviceInfo &device)
{
    m_location = QString::fromStdString(device.location);
    return ConnectFound(FindAndOpen(vendorId, productId, 1, &device));
}

int CUSB::ConnectFound(int opened)
{
    if (!opened)
        return 0;
    SetupNotificationWindow();
    // A headset found attached has long settled: no pause before the first
    // notification, which the notifier, switched off until its owner turns
    // it on, would not send anyway. A tool that reads many headsets in a
    // row does not wait for each.
    if (m_pNotifier->IsEnabled())
        m_pNotifier->NotifyArrival();
    m_bConnected.store(1);
    ++m_nArrivals;
    return 1;
}

std::vector<HidDeviceInfo> CUSB::Attached(int vendorId, int productId, HidBackend *backend)
{
    std::unique_ptr<HidBackend> platform;
    if (!backend) {
        platform = HidBackend::CreatePlatformBackend();
        backend = platform.get();
    }
    std::vector<HidDeviceInfo> devices, headsets;
    if (!backend->Enumerate(devices))
        return headsets;
    for (HidDeviceInfo &info : devices) {
        if (info.vendorId == vendorId && info.productId == productId)
            headsets.push_back(std::move(info));
    }
    return headsets;
}

int CUSB::FindAndOpen(int vendorId, int productId, int deviceNumber, const HidDeviceInfo *found)
{
    qCDebug(lcUsb, "Looking for the %d USB Device", deviceNumber);
    m_pDevicePath = QString();

    std::vector<HidDeviceInfo> devices;
    bool listed = true;
    if (found) {
        devices.push_back(*found);
    } else {
        std::lock_guard<std::mutex> lock(m_enumerateMutex);
        listed = m_backend->Enumerate(devices);
    }
    if (!listed) {
        qCDebug(lcUsb, "USB Connect: SetupDiGetClassDevs failed ");
        return 0;
    }
    m_nVendorID = vendorId;
    m_nProductID = productId;
    m_nDeviceNumber = deviceNumber;

    // The first interface in enumeration order with the vendor and product
    // that can be opened for reading and writing is taken.
    std::unique_ptr<HidDevice> candidate;
    for (const HidDeviceInfo &info : devices) {
        if (info.vendorId != vendorId || info.productId != productId)
            continue;
        if (!m_location.isEmpty() && QString::fromStdString(info.location) != m_location)
            continue; // another headset's
        candidate = m_backend->Open(info.path);
        if (candidate) {
            m_pDevicePath = QString::fromStdString(info.path);
            m_openLocation = QString::fromStdString(info.location);
            break;
        }
    }
    if (!candidate) {
        SetupNotificationWindow();
        return 0;
    }
    qCDebug(lcUsb, "Found USB Device as device number %d", deviceNumber);

    HidCaps caps;
    if (!candidate->GetCaps(caps)) {
        qCDebug(lcUsb, "USB Connect: HidD_GetPreparsedData failed ");
        // Forget the device but keep following arrivals, so that plugging it
        // in again gives it another chance.
        m_pDevicePath = QString();
        SetupNotificationWindow();
        return 0;
    }
    // Reports longer than the link's buffers cannot be moved safely.
    if (caps.InputReportByteLength < 2 || caps.InputReportByteLength > kReportBufferSize ||
        caps.OutputReportByteLength < 2 || caps.OutputReportByteLength > kReportBufferSize) {
        qCDebug(lcUsb, "USB Connect: HidP_GetCaps failed ");
        m_pDevicePath = QString();
        SetupNotificationWindow();
        return 0;
    }
    m_Caps = caps;
    // The interface opened to read its report lengths is the one the link
    // works with: a second open is what another platform needs for its
    // overlapped I/O, not this one.
    std::lock_guard<std::mutex> lock(m_ioMutex);
    m_hUSBDevice.reset();
    TakeDeviceLocked(std::move(candidate));
    return 1;
}

int CUSB::OpenDevice()
{
    std::lock_guard<std::mutex> lock(m_ioMutex);
    m_hUSBDevice.reset();
    std::unique_ptr<HidDevice> device = m_backend->Open(m_pDevicePath.toStdString());
    if (!device) {
        qCDebug(lcUsb).noquote() << QStringLiteral("USB Connect: CreateFile failed for %1").arg(m_pDevicePath);
        return 0;
    }
    TakeDeviceLocked(std::move(device));
    return 1;
}

void CUSB::TakeDeviceLocked(std::unique_ptr<HidDevice> device)
{
    m_openPath = m_pDevicePath;
    // The lock goes with the node: a hold on the node before is let go with
    // it, and a download takes the headset back on its new node itself.
    m_nodeLock.Open(m_openPath);
    const DeviceLock::Result held = m_nodeLock.Lock(DeviceLock::Mode::Exclusive);
    if (held != DeviceLock::Result::Busy && held != DeviceLock::Result::InUse) {
        // Start from an empty input queue: nothing the device said before
        // the open can pass for the answer to a later request. Never while
        // another program holds the headset (for an exchange or a
        // download): what is queued then is its, and the next exchange
        // empties the queue once it holds the headset. (A kernel gives every
        // open file a queue of its own, but a device that hands all its
        // openers one stream would lose the other's reply to this read, and
        // leave that program waiting.) A node that takes no lock at all is
        // read alone, as its exchanges are.
        DiscardQueuedReports(*device);
        m_nodeLock.Unlock();
    }
    m_bDrainNeeded = true;
    m_hUSBDevice = std::move(device);
}

DeviceLock::Result CUSB::TakeNode(std::unique_lock<std::mutex> &lock, DeviceLock::Mode mode, int waitMs,
                                  const std::atomic<bool> *abandon)
{
    // flock has no time-out of its own: tries without waiting, a short sleep
    // between them growing to 5 ms, so that another program's exchange (well
    // under a millisecond with a headset that answers) is followed closely.
    // Another program's download is not waited for: it holds the headset
    // for minutes.
    QElapsedTimer clock;
    clock.start();
    std::chrono::microseconds pause(200);
    for (;;) {
        const DeviceLock::Result result = m_nodeLock.Lock(mode);
        if (result != DeviceLock::Result::InUse || clock.elapsed() >= waitMs || (abandon && abandon->load()))
            return result;
        lock.unlock();
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
        lock.lock();
    }
}

DeviceLock::Result CUSB::LockForWriting(int waitMs)
{
    std::unique_lock<std::mutex> lock(m_ioMutex);
    if (!m_hUSBDevice) {
        qCDebug(lcUsb, "LockForWriting: no headset is open - nothing may be written");
        return DeviceLock::Result::Unavailable;
    }
    if (m_nodeLock.IsLocked())
        return DeviceLock::Result::Locked;
    // The port first: another program's download that holds it is not
    // waited for. Where the host names no port, the node alone is held; a
    // port whose lock file cannot be used is not written to, and the person
    // is told why (PortLockProblem).
    const bool portHeldBefore = m_portLock.IsHeld();
    if (!portHeldBefore) {
        m_portLockProblem = Phrase();
        m_portLockRemedy = Phrase();
    }
    if (!portHeldBefore && !m_openLocation.isEmpty()) {
        const DeviceLock::Result port = m_portLock.Take(m_openLocation);
        if (port != DeviceLock::Result::Locked) {
            if (port == DeviceLock::Result::Unavailable) {
                m_portLockProblem =
                    Phrase("CUSB",
                           QT_TRANSLATE_NOOP("CUSB", "the headset's USB port cannot be locked for the update: %1. "
                                                     "Nothing was written to the headset."),
                           {m_portLock.ProblemPhrase()});
                m_portLockRemedy = m_portLock.RemedyPhrase();
            }
            qCDebug(lcUsb).noquote() << (port == DeviceLock::Result::Busy
                                             ? QStringLiteral("LockForWriting: another program is updating the headset "
                                                              "on this port - nothing may be written")
                                             : QStringLiteral("LockForWriting: the port cannot be locked - nothing may "
                                                              "be written"));
            return port;
        }
    }
    const DeviceLock::Result result = TakeNode(lock, DeviceLock::Mode::Exclusive, waitMs);
    switch (result) {
    case DeviceLock::Result::Locked:
        m_bWriting = true;
        // Readers who find it held now know a download from an exchange.
        m_nodeLock.MarkWriting();
        // Whatever others were told while they held it is not for this link.
        m_bDrainNeeded = true;
        break;
    case DeviceLock::Result::Busy:
        qCDebug(lcUsb, "LockForWriting: another program is updating the headset - nothing may be written");
        break;
    case DeviceLock::Result::InUse:
        qCDebug(lcUsb, "LockForWriting: another program kept the headset for %d ms - nothing may be written", waitMs);
        break;
    case DeviceLock::Result::Unavailable:
        qCDebug(lcUsb).noquote()
            << QStringLiteral("LockForWriting: %1 cannot be locked - nothing may be written").arg(m_openPath);
        break;
    }
    // A download that does not start lets the port go; one that could not
    // take the headset back after its restart keeps it to its end.
    if (result != DeviceLock::Result::Locked && !portHeldBefore)
        m_portLock.Release();
    return result;
}

void CUSB::UnlockWriting()
{
    std::lock_guard<std::mutex> lock(m_ioMutex);
    m_nodeLock.Unlock();
    m_portLock.Release();
    m_bWriting = false;
}

bool CUSB::HoldsHeadset()
{
    std::lock_guard<std::mutex> lock(m_ioMutex);
    return m_bWriting && m_nodeLock.IsLocked();
}

int CUSB::USBSend(std::uint8_t reportId, const std::uint8_t *data, std::uint32_t count)
{
    std::lock_guard<std::mutex> lock(m_ioMutex);
    return SendLocked(reportId, data, count);
}

int CUSB::USBGetResponse(const std::uint8_t **response, std::uint32_t timeoutMs, std::uint32_t *length)
{
    std::lock_guard<std::mutex> lock(m_ioMutex);
    return ReceiveLocked(response, timeoutMs, length);
}

int CUSB::USBExchange(std::uint8_t reportId, const std::uint8_t *data, std::uint32_t count,
                      const std::uint8_t **response, std::uint32_t *length, std::uint32_t timeoutMs,
                      const std::atomic<bool> *abandon)
{
    std::unique_lock<std::mutex> lock(m_ioMutex);
    m_bLastRequestSent = false;
    const auto abandoned = [this, abandon] {
        if (!abandon || !abandon->load())
            return false;
        qCDebug(lcUsb, "USBExchange: abandoned");
        m_lastOutcome = Outcome::Stopped;
        return true;
    };
    // Held for this exchange alone, unless a download of this link holds
    // the headset already. Another program's exchange lasts no longer than
    // this one may.
    bool exchangeHold = false;
    if (m_hUSBDevice && !m_nodeLock.IsLocked()) {
        const int waitMs = int(std::min<std::uint32_t>(timeoutMs, 60000)) + kExchangeMarginMs;
        const DeviceLock::Result taken = TakeNode(lock, DeviceLock::Mode::Exclusive, waitMs, abandon);
        if (taken != DeviceLock::Result::Locked && abandoned())
            return 0;
        switch (taken) {
        case DeviceLock::Result::Locked: exchangeHold = true; break;
        case DeviceLock::Result::Busy:
            qCDebug(lcUsb, "USBExchange: another program is updating the headset - request not sent");
            m_lastOutcome = Outcome::Busy;
            return 0;
        case DeviceLock::Result::InUse:
            qCDebug(lcUsb, "USBExchange: another program kept the headset for %d ms - request not sent", waitMs);
            m_lastOutcome = Outcome::InUse;
            return 0;
        case DeviceLock::Result::Unavailable:
            // A node that takes no lock at all (not a device node): read as
            // before, alone.
            break;
        }
    }
    // Others' replies reach this link's queue whenever it does not hold the
    // headset, and a late reply may follow a failed exchange; while a
    // download holds it and its exchanges succeed, nothing else can be there.
    if (m_hUSBDevice && (exchangeHold || m_bDrainNeeded || !m_nodeLock.IsLocked()))
        DiscardQueuedReports(*m_hUSBDevice);
    const int sent = SendLocked(reportId, data, count);
    m_bLastRequestSent = sent != 0;
    const int ok = sent && ReceiveLocked(response, timeoutMs, length, reportId, abandon);
    m_bDrainNeeded = !ok;
    if (exchangeHold)
        m_nodeLock.Unlock();
    return ok;
}

int CUSB::SendLocked(std::uint8_t reportId, const std::uint8_t *data, std::uint32_t count)
{
    std::uint8_t CommandToSend[kReportBufferSize] = {};
    m_lastOutcome = Outcome::IoError;
    if (!m_hUSBDevice) {
        qCDebug(lcUsb, "ERROR: Send called with m_hUSBDevice set to INVALID_HANDLE_VALUE");
        return 0;
    }
    if (count > kMaxSendCount) {
        qCDebug(lcUsb, "Send: Byte count %d too large.. max bytes = 63", static_cast<int>(count));
        return 0;
    }
    CommandToSend[0] = reportId;
    if (count)
        std::memcpy(CommandToSend + 1, data, count);

    // A report is always sent at its full length. A write that moves no byte
    // is issued again, for at most the write time-out.
    QElapsedTimer clock;
    clock.start();
    int nBytesWritten = 0;
    while (nBytesWritten == 0) {
        nBytesWritten = m_hUSBDevice->Write(CommandToSend, m_Caps.OutputReportByteLength);
        if (nBytesWritten < 0) {
            qCDebug(lcUsb, "Send: Write to USB device failed");
            return 0;
        }
        if (nBytesWritten == 0 && clock.elapsed() >= kWriteTimeoutMs) {
            qCDebug(lcUsb, "SendCommand: Write to USB device failed, WaitForSingleObject failed with error 0x%X ",
                    0x3E5u);
            m_lastOutcome = Outcome::TimedOut;
            return 0;
        }
    }
    m_lastOutcome = Outcome::Ok;
    return 1;
}

int CUSB::ReceiveLocked(const std::uint8_t **response, std::uint32_t timeoutMs, std::uint32_t *length,
                        std::uint8_t expectedId, const std::atomic<bool> *abandon)
{
    std::memset(m_InputReport, 0, sizeof m_InputReport);
    m_lastOutcome = Outcome::IoError;
    if (!m_hUSBDevice)
        return 0;
    QElapsedTimer clock;
    clock.start();
    int n = 0;
    for (;;) {
        const qint64 left = std::max<qint64>(qint64(timeoutMs) - clock.elapsed(), 0);
        // A wait that may be abandoned is taken in slices.
        const qint64 slice = abandon ? std::min<qint64>(left, kAbandonPollMs) : left;
        const qint64 sliceStart = clock.elapsed();
        n = m_hUSBDevice->Read(m_InputReport, m_Caps.InputReportByteLength, static_cast<int>(slice));
        // A read that came back empty long before its time was up has said
        // all it will: nothing more is waited for.
        if (n == 0 && slice < left && clock.elapsed() - sliceStart >= slice / 2) {
            if (abandon->load()) {
                qCDebug(lcUsb, "USBGetResponse: abandoned while waiting for the reply");
                m_lastOutcome = Outcome::Stopped;
                return 0;
            }
            continue;
        }
        if (n <= 0 || expectedId == 0 || m_InputReport[0] == expectedId)
            break;
        // Another channel's report: not the reply to this request.
        qCDebug(lcUsb, "USBGetResponse: report ID %u is not the request's %u - discarded", m_InputReport[0],
                expectedId);
        std::memset(m_InputReport, 0, sizeof m_InputReport);
        if (clock.elapsed() >= qint64(timeoutMs)) {
            n = 0;
            break;
        }
    }
    if (n == 0) {
        qCDebug(lcUsb, "USBGetResponse: Read from device failed, WaitForSingleObject timed out after %f seconds ",
                static_cast<double>(static_cast<float>(timeoutMs) / 1000.0f));
        m_lastOutcome = Outcome::TimedOut;
        return 0;
    }
    if (n < 0) {
        // A read that ends in an error has no answer in it: it fails, rather
        // than handing on a zero-filled buffer as a reply.
        qCDebug(lcUsb, "USBGetResponse: Read from device failed, WaitForSingleObject failed with error %d",
                m_hUSBDevice->LastError());
        return 0;
    }
    *response = m_InputReport + 1;
    if (length)
        *length = static_cast<std::uint32_t>(n - 1);
    m_lastOutcome = Outcome::Ok;
    return 1;
}

bool CUSB::StillListed() const
{
    QString path;
    {
        std::lock_guard<std::mutex> lock(m_ioMutex);
        path = m_openPath;
    }
    if (path.isEmpty())
        return false;
    std::vector<HidDeviceInfo> devices;
    {
        std::lock_guard<std::mutex> lock(m_enumerateMutex);
        if (!m_backend->Enumerate(devices))
            return true; // the host cannot tell: taken as still there
    }
    const std::string wanted = path.toStdString();
    return std::any_of(devices.begin(), devices.end(), [&](const HidDeviceInfo &d) { return d.path == wanted; });
}

int CUSB::SetupNotificationWindow()
{
    if (m_bNotificationsRegistered)
        return 1;
    if (!m_monitor)
        m_monitor = SharedMonitor();
    if (!m_monitor->Start()) {
        qCDebug(lcUsb, "ERROR: SetupNotificationWindow failed...");
        return 0;
    }
    connect(m_monitor.get(), &DeviceMonitor::DeviceChanged, this, &CUSB::OnDeviceChange);
    m_bNotificationsRegistered = 1;
    return 1;
}

void CUSB::OnDeviceChange(const DeviceChange &change)
{
    m_pendingChanges.push_back(change);
    HandlePendingChanges();
}

void CUSB::HandlePendingChanges()
{
    while (!m_bChangeInProgress && !m_pendingChanges.empty()) {
        const DeviceChange change = m_pendingChanges.front();
        m_pendingChanges.pop_front();
        HandleChange(change);
    }
}

void CUSB::HandleChange(const DeviceChange &change)
{
    if (change.kind == DeviceChange::Kind::Arrival) {
        qCDebug(lcUsb, "OnDeviceChange called with DBT_DEVICEARRIVAL");
        if (!change.isHidInterface)
            return;
        // Only the headset's own arrival counts: another HID device coming
        // changes nothing.
        if (change.vendorId != m_nVendorID || change.productId != m_nProductID)
            return;
        // A link bound to one headset takes only that one.
        if (!m_location.isEmpty() && change.location != m_location)
            return;
        if (m_pDevicePath.isNull()) {
            if (FindAndOpen(m_nVendorID, m_nProductID, m_nDeviceNumber))
                TellChange(true);
            return;
        }
        if (m_bConnected.load())
            return; // the headset in use is still here; a second one is not taken
        // A headset that comes back may have another node: open the one that
        // arrived.
        m_pDevicePath = change.path;
        if (!change.location.isEmpty())
            m_openLocation = change.location;
        if (OpenDevice())
            TellChange(true);
        return;
    }

    qCDebug(lcUsb, "OnDeviceChange called with DBT_DEVICEREMOVECOMPLETE");
    // A removal is the headset's when its node is the one the link has open.
    if (change.isHidInterface && !m_pDevicePath.isNull() && change.path == m_pDevicePath && m_bConnected.load())
        TellChange(false);
}

void CUSB::LookForHeadset()
{
    if (m_bLookQueued.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_bLookQueued = false;
            LookAtPort();
        },
        Qt::QueuedConnection);
}

bool CUSB::OpenNodeGone()
{
    std::lock_guard<std::mutex> lock(m_ioMutex);
    if (!m_hUSBDevice)
        return true;
    // A read that does not wait tells: a node that has left fails it. Not
    // while another program exchanges with the headset (what is queued is
    // its); a download of this link holds the node anyway.
    const bool held = m_nodeLock.IsLocked();
    if (!held) {
        const DeviceLock::Result taken = m_nodeLock.Lock(DeviceLock::Mode::Exclusive);
        if (taken == DeviceLock::Result::Busy || taken == DeviceLock::Result::InUse)
            return false;
    }
    std::uint8_t report[kReportBufferSize];
    const int n = m_hUSBDevice->Read(report, m_Caps.InputReportByteLength, 0);
    if (n > 0)
        m_bDrainNeeded = true; // nobody's answer: not for the next exchange either
    if (!held)
        m_nodeLock.Unlock();
    return n < 0;
}

void CUSB::LookAtPort()
{
    // The node open now still answers reads: whatever the host said or did
    // not say, nothing is missed (the headset has not left yet, or the link
    // has its new node already).
    if (ChangePending() || !OpenNodeGone())
        return;
    const QString port = !m_location.isEmpty() ? m_location : m_openLocation;
    std::vector<HidDeviceInfo> devices;
    {
        std::lock_guard<std::mutex> lock(m_enumerateMutex);
        if (!m_backend->Enumerate(devices))
            return;
    }
    const HidDeviceInfo *found = nullptr;
    for (const HidDeviceInfo &info : devices) {
        if (info.vendorId == m_nVendorID && info.productId == m_nProductID &&
            (port.isEmpty() ? QString::fromStdString(info.path) == m_pDevicePath
                            : QString::fromStdString(info.location) == port)) {
            found = &info;
            break;
        }
    }
    if (m_bConnected.load()) {
        qCDebug(lcUsb).noquote() << QStringLiteral("The headset's node %1 has gone without a word from the host - "
                                                   "taken as removed")
                                        .arg(m_pDevicePath);
        DeviceChange removal;
        removal.kind = DeviceChange::Kind::Removal;
        removal.isHidInterface = true;
        removal.path = m_pDevicePath;
        OnDeviceChange(removal);
    }
    if (!found)
        return;
    qCDebug(lcUsb).noquote() << QStringLiteral("The headset is at its port again on %1 without a word from the host - "
                                               "taken as arrived")
                                    .arg(QString::fromStdString(found->path));
    DeviceChange arrival;
    arrival.kind = DeviceChange::Kind::Arrival;
    arrival.isHidInterface = true;
    arrival.path = QString::fromStdString(found->path);
    arrival.vendorId = found->vendorId;
    arrival.productId = found->productId;
    arrival.location = QString::fromStdString(found->location);
    OnDeviceChange(arrival);
}

void CUSB::TellChange(bool arrived)
{
    // The flag changes only once the owner has handled the notification:
    // while its handler runs, it reads the value from before the change.
    m_bChangeInProgress = true;
    m_pNotifier->NotifyAfterPause(arrived, this, [this, arrived] {
        m_bConnected.store(arrived ? 1 : 0);
        if (arrived)
            ++m_nArrivals;
        m_bChangeInProgress = false;
        HandlePendingChanges();
    });
}

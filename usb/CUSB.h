#pragma once

#include "usb/DeviceChange.h"
#include "usb/HidBackend.h"
#include "usb/HidCaps.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "usb/DeviceEventNotifier.h"
#include "usb/DeviceLock.h"
#include "usb/DeviceMonitor.h"
#include "usb/PortLock.h"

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

    // The headset notifications come from Notifier(). A null backend means
    // the platform's own; a null monitor the platform's, shared by every
    // link on this thread.
    explicit CUSB(std::unique_ptr<HidBackend> backend = nullptr, std::shared_ptr<DeviceMonitor> monitor = nullptr);
    ~CUSB() override;

    int Connect(int vendorId, int productId, int deviceNumber);
    // Connect to the headset plugged in at LOCATION (HidDeviceInfo::location)
    // and follow only that one: with several headsets attached, each has a
    // link of its own, and each link finds its own headset again when it
    // comes back from a restart on another node. Unlike the connection by
    // number, it takes no pause before its (switched off) first notification.
    int Connect(int vendorId, int productId, const QString &location);
    // The same for DEVICE, one of the headsets an enumeration found
    // (Attached): opened and followed by its location without enumerating
    // again, so that a command that reads many headsets enumerates once.
    // It may run on another thread than the link's (many headsets opened at
    // once) when SetupNotificationWindow has run on the link's thread before,
    // the notifier is switched off, and the link's thread handles no device
    // change until it has returned.
    int Connect(int vendorId, int productId, const HidDeviceInfo &device);
    // The HID interfaces of that vendor and product attached now, in
    // enumeration order; BACKEND null means the platform's own.
    static std::vector<HidDeviceInfo> Attached(int vendorId, int productId, HidBackend *backend = nullptr);
    int OpenDevice();
    int USBSend(std::uint8_t reportId, const std::uint8_t *data, std::uint32_t count);
    // On success *response points at the byte after the report ID, in the
    // link's own buffer: valid until the next USBGetResponse. *length, when
    // given, is the number of bytes the device sent after the report ID.
    int USBGetResponse(const std::uint8_t **response, std::uint32_t timeoutMs, std::uint32_t *length = nullptr);
    // One request and its reply as one exchange, the headset held from the
    // request to the reply (one exchange at a time per headset, across
    // programs; see DeviceLock): another program's exchange is waited for,
    // as long as one can last (TIMEOUTMS and kExchangeMarginMs), and another
    // program's download is not (Outcome Busy at once). Reports left in the
    // input queue (another program's replies, a late answer to an earlier
    // request) are discarded before the request goes out, and a report with
    // another report ID than the request's is never taken for its reply.
    // Once *ABANDON is set (from any thread), the waits for the headset and
    // for the reply end within kAbandonPollMs and the exchange fails with
    // the outcome Stopped.
    int USBExchange(std::uint8_t reportId, const std::uint8_t *data, std::uint32_t count,
                    const std::uint8_t **response, std::uint32_t *length, std::uint32_t timeoutMs,
                    const std::atomic<bool> *abandon = nullptr);
    // What another program's exchange may take besides its reply's time-out.
    static constexpr int kExchangeMarginMs = 1000;
    // How long a download taking the headset waits, unless told otherwise,
    // for another program's exchange to end.
    static constexpr int kHoldWaitMs = 2000;
    // Short enough that a reading left behind (the headset named has
    // answered) does not hold up the end of the program; a reply waited for
    // costs 200 wake-ups a second.
    static constexpr int kAbandonPollMs = 5;

    int SetupNotificationWindow();
    // Takes one arrival or removal from the host. Changes are handled one
    // at a time in the order they came: one that comes while another is
    // being told to the owner (in the pause before it, or inside a modal
    // loop of its handler) waits for it.
    void OnDeviceChange(const DeviceChange &change);
    // A change is being handled or waits to be.
    bool ChangePending() const { return m_bChangeInProgress || !m_pendingChanges.empty(); }
    // How many times the headset has come back: arrivals that set
    // m_bConnected. May be read anywhere.
    unsigned Arrivals() const { return m_nArrivals.load(); }
    // From any thread: looks, on the link's own thread and without waiting
    // for it, for the headset where the host's events would have shown it.
    // Events get lost (a netlink listener that falls behind loses them to
    // ENOBUFS): the node the link has open may be gone and the headset back
    // at its port, the link unaware. Then that is taken as the removal and
    // the arrival the host did not tell, and handled as those are. The port
    // is the one the link is bound to, else the one of the headset it
    // opened; where the host names no port, the node opened. Nothing
    // changes while the node open still answers reads or a change is being
    // handled.
    void LookForHeadset();

    // One writer per headset, across programs: a download holds the
    // headset's node from its first request to its end, taken after waiting
    // up to WAITMS for another program's exchange. While it holds it, the
    // exchanges of every other program (and of other links) wait and then
    // fail unsent with the outcome Busy. Locked only when held now: Busy
    // while another program keeps it, Unavailable when the node cannot be
    // locked at all (nothing may then be written). After the headset comes
    // back from a restart on a node of its own, the hold is taken again by
    // calling this once more. Called on the thread that runs the download.
    //
    // Besides the node, a download holds the headset's USB port (a lock file
    // named after it in PortLock::Folder()) from its start to its end: the node
    // goes and a new one comes while the headset restarts, and another
    // program's download waiting for the node must not take the headset in
    // between. A port held by another program's download makes the headset
    // busy at once, and so does a node marked by one (DeviceLock); a node
    // another program holds for an exchange is waited for up to WAITMS, and
    // InUse once that has passed. The node is marked as written to while
    // held. A port whose lock file cannot be used (the folder missing or
    // closed to this user, another user's file, a link or a folder at its
    // path: PortLock) is not written to either, and PortLockProblem says
    // why.
    DeviceLock::Result LockForWriting(int waitMs = kHoldWaitMs);
    // Why the last LockForWriting could not lock the headset's port at all,
    // for a person (what stands in the way; PortLock), and the one thing to
    // do about it; both empty when nothing stood in the way but another
    // program's download.
    QString PortLockProblem(Reader reader = Reader::Person);
    QString PortLockRemedy(Reader reader = Reader::Person);
    void UnlockWriting();
    // This link holds the headset now (a download's hold).
    bool HoldsHeadset();

    // How the last USBSend, USBGetResponse or USBExchange ended. Busy:
    // another program's download holds the headset; InUse: another
    // program's exchange held it for longer than one can last; Stopped: the
    // exchange was abandoned.
    enum class Outcome { Ok, TimedOut, IoError, Busy, InUse, Stopped };
    Outcome LastOutcome() const { return m_lastOutcome.load(); }
    // The last exchange's request reached the device (its reply may still
    // have failed).
    bool LastRequestSent() const { return m_bLastRequestSent.load(); }

    // The host lists the node open now, whatever the device changes told
    // so far (they reach the link on the user-interface thread, which may be
    // busy or waiting): false once the headset has been unplugged. Any
    // thread.
    bool StillListed() const;

    DeviceEventNotifier *Notifier() const { return m_pNotifier.get(); }
    QString DevicePath() const { return m_pDevicePath; }
    // The location the link is bound to; empty when it takes any headset.
    QString Location() const { return m_location; }
    // Where the headset open now is plugged in (HidDeviceInfo::location);
    // empty when none was found or the host does not tell.
    QString OpenLocation() const { return m_openLocation; }
    // From now on the link takes only the headset at LOCATION when one
    // arrives (an update follows its headset through the restart, whatever
    // else is plugged in); an empty LOCATION lets it take any headset again.
    // On the user-interface thread.
    void BindTo(const QString &location) { m_location = location; }
    HidCaps Caps() const { return m_Caps; }

    // The headset is open and present. Written only on the user-interface
    // thread, after the notification about the change has been handled.
    std::atomic<int> m_bConnected{0};

private:
    std::atomic<Outcome> m_lastOutcome{Outcome::Ok};
    std::atomic<bool> m_bLastRequestSent{false};
    void CloseDevice();
    // Enumerates and opens the headset (FOUND, when given, stands for the
    // enumeration); Connect without the notification.
    int FindAndOpen(int vendorId, int productId, int deviceNumber, const HidDeviceInfo *found = nullptr);
    // After FindAndOpen for a headset found attached (OPENED): follows it.
    int ConnectFound(int opened);
    // DEVICE, just opened, becomes the device the link works with; with
    // m_ioMutex held.
    void TakeDeviceLocked(std::unique_ptr<HidDevice> device);
    // The halves of an exchange, called with m_ioMutex held. EXPECTEDID,
    // when not 0, is the report ID of the request: reports with another one
    // are passed over.
    int SendLocked(std::uint8_t reportId, const std::uint8_t *data, std::uint32_t count);
    int ReceiveLocked(const std::uint8_t **response, std::uint32_t timeoutMs, std::uint32_t *length,
                      std::uint8_t expectedId = 0, const std::atomic<bool> *abandon = nullptr);
    // Takes the node's lock in MODE for this link, trying until WAITMS have
    // passed while another program's exchange holds it, not at all while
    // its download does (Busy); LOCK holds m_ioMutex and is let go between
    // tries, so that device changes are not held up by the wait. ABANDON,
    // when set, ends the wait (InUse).
    DeviceLock::Result TakeNode(std::unique_lock<std::mutex> &lock, DeviceLock::Mode mode, int waitMs,
                                const std::atomic<bool> *abandon = nullptr);
    void HandlePendingChanges();
    void HandleChange(const DeviceChange &change);
    // LookForHeadset on the link's thread.
    void LookAtPort();
    // The node open now has gone from under the link: its reads fail.
    bool OpenNodeGone();
    // Tells the owner, after the pause, that the headset arrived or left,
    // then sets m_bConnected and goes on with the changes that waited.
    void TellChange(bool arrived);

    std::unique_ptr<HidBackend> m_backend;
    // Guards the backend's enumeration, which StillListed makes from any
    // thread.
    mutable std::mutex m_enumerateMutex;
    std::uint8_t m_InputReport[kReportBufferSize] = {};
    QString m_pDevicePath; // null when no headset was found
    std::unique_ptr<HidDevice> m_hUSBDevice;
    // The node m_hUSBDevice was opened from, its lock, whether a download
    // holds it, and whether a report may still be on its way that the next
    // exchange must not take for its reply; guarded by m_ioMutex.
    QString m_openPath;
    DeviceLock m_nodeLock;
    PortLock m_portLock;
    Phrase m_portLockProblem;
    Phrase m_portLockRemedy;
    bool m_bWriting = false;
    bool m_bDrainNeeded = true;
    HidCaps m_Caps;
    std::unique_ptr<DeviceEventNotifier> m_pNotifier;
    std::shared_ptr<DeviceMonitor> m_monitor;
    int m_nVendorID = 0;
    int m_nProductID = 0;
    int m_nDeviceNumber = 0;
    QString m_location;
    QString m_openLocation;
    int m_bNotificationsRegistered = 0;
    std::deque<DeviceChange> m_pendingChanges;
    bool m_bChangeInProgress = false;
    std::atomic<unsigned> m_nArrivals{0};
    std::atomic<bool> m_bLookQueued{false};
    // Held by every report exchange, from its request to its reply, and by
    // a reopen, so that an arrival never replaces the device under a
    // transfer in flight.
    mutable std::mutex m_ioMutex;
};

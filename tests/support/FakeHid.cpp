/*
 * Plays the HID backend in memory. The backend, the test and each open device hold the same Shared
 * state, guarded by its mutex. A write is recorded and passed to the responder, whose answer joins
 * one queue; a read takes the oldest report from it, whichever device asks. Unplug raises the
 * path's departure count, which is how devices opened earlier learn that they have gone.
 */
#include "tests/support/FakeHid.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Works on a copy of the interface taken at opening, so a later change to the list does not alter
// its caps.
class FakeHidDevice : public HidDevice
{
public:
    // Called with the state's mutex held.
    FakeHidDevice(std::shared_ptr<FakeHidBackend::Shared> state, FakeHidBackend::Interface iface)
        : m_state(std::move(state)), m_iface(std::move(iface)), m_departures(m_state->departures[m_iface.info.path])
    {
    }

    // CAPS is filled in either case; only the return value tells that they count as unreadable.
    bool GetCaps(HidCaps &caps) override
    {
        caps = m_iface.caps;
        return m_iface.capsReadable;
    }

    int Write(const std::uint8_t *data, std::size_t length) override
    {
        FakeHidBackend::Report report(data, data + length);
        FakeHidBackend::Responder responder;
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            // Checked before the error flags, so a departed device reports ENODEV even while
            // writeError is set. A failed write is neither recorded nor answered.
            if (Gone()) {
                m_error = ENODEV;
                return -1;
            }
            if (m_state->writeError) {
                m_error = EIO;
                return -1;
            }
            m_state->written.push_back(report);
            responder = m_state->responder;
        }
        // Called on a copy and with the mutex released: a responder may lock the state itself, for
        // example to call Unplug, and std::mutex would deadlock if this thread still held it.
        if (responder) {
            if (auto answer = responder(report)) {
                std::lock_guard<std::mutex> lock(m_state->mutex);
                m_state->queued.push_back(*answer);
            }
        }
        return static_cast<int>(length);
    }

    int Read(std::uint8_t *data, std::size_t length, int) override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (Gone()) {
            m_error = ENODEV;
            return -1;
        }
        // Fails without touching the queue, so waiting reports can be read once the flag is
        // cleared.
        if (m_state->readError) {
            m_error = EIO;
            return -1;
        }
        if (m_state->queued.empty())
            return 0; // the time-out, without waiting for it
        FakeHidBackend::Report report = m_state->queued.front();
        m_state->queued.erase(m_state->queued.begin());
        // A report longer than the buffer is cut and its rest lost, as it has already left the
        // queue: 64 bytes read into 32 give 32.
        const std::size_t n = std::min(length, report.size());
        std::memcpy(data, report.data(), n);
        return static_cast<int>(n);
    }

    int LastError() const override { return m_error; }

private:
    // With the state's mutex held: the device opened has left since.
    bool Gone() const { return m_state->departures[m_iface.info.path] != m_departures; }

    std::shared_ptr<FakeHidBackend::Shared> m_state;
    FakeHidBackend::Interface m_iface;
    // The path's departure count at opening. Opened at 0, the device is gone once Unplug makes it
    // 1; one opened after the next Plug stores 1 and works.
    unsigned m_departures;
    int m_error = 0;
};

} // namespace

void FakeHidBackend::Shared::Unplug(const std::string &path)
{
    std::lock_guard<std::mutex> lock(mutex);
    ++departures[path];
    interfaces.erase(std::remove_if(interfaces.begin(), interfaces.end(),
                                    [&](const Interface &iface) { return iface.info.path == path; }),
                     interfaces.end());
}

// Leaves the departure count alone, so devices opened before the last Unplug stay dead although
// their path is listed again.
void FakeHidBackend::Shared::Plug(const Interface &iface)
{
    std::lock_guard<std::mutex> lock(mutex);
    interfaces.push_back(iface);
}

FakeHidBackend::FakeHidBackend() : m_state(std::make_shared<Shared>()) {}

bool FakeHidBackend::Enumerate(std::vector<HidDeviceInfo> &devices)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    ++m_state->enumerations;
    devices.clear();
    for (const Interface &iface : m_state->interfaces)
        devices.push_back(iface.info);
    return true;
}

// The mutex stays held while the device is built, since its constructor reads the departure count.
// The first interface on the path decides; a refused opening is not added to the opened list.
std::unique_ptr<HidDevice> FakeHidBackend::Open(const std::string &path)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    for (const Interface &iface : m_state->interfaces) {
        if (iface.info.path == path) {
            if (!iface.openable)
                return nullptr;
            m_state->opened.push_back(path);
            return std::make_unique<FakeHidDevice>(m_state, iface);
        }
    }
    return nullptr;
}

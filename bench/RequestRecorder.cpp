/*
 * Runs the real download code against a fake HID backend and returns the reports it wrote. Record
 * sets up the fake headset, connects a CCommands to it, runs the work it is given and copies the
 * backend's log. The two public functions differ only in that work: one sends a DSP image directly
 * through CCommands, the other runs a DSP and MCU update through FirmwareDownload's thread. Each
 * call builds its own backend, so nothing carries over between recordings.
 */
#include "bench/RequestRecorder.h"

#include "headset/CCommands.h"
#include "headset/FirmwareDownload.h"
#include "tests/support/FakeHid.h"
#include "usb/CUSB.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QObject>

namespace {

// Acknowledges every request as the headset does when all goes well.
std::optional<FakeHidBackend::Report> Acknowledge(const FakeHidBackend::Report &w)
{
    FakeHidBackend::Report r(64, 0);
    r[0] = w[0];
    if (w[0] == CCommands::kDspChannel) {
        r[1] = 0xAA;
    } else {
        // Off the DSP channel the reply repeats the request's byte 4 in byte 5, and byte 4 is 0x69
        // for END_DOWNLOAD but 0 for other requests.
        r[1] = 0x55;
        r[2] = 3;
        r[4] = w[4] == CCommands::END_DOWNLOAD ? 0x69 : 0x00;
        r[5] = w[4];
    }
    return r;
}

// An empty result means that the connection or WORK failed; requests written before the failure
// are dropped.
template <class Work>
std::vector<FakeHidBackend::Report> Record(const ReleaseManifest &manifest, Work work)
{
    // The headset's node is a file of the recorder's own: a download writes
    // only to a headset whose node it can lock.
    QTemporaryDir nodeDir;
    const QString node = nodeDir.filePath(QStringLiteral("hidraw-recorder"));
    QFile(node).open(QIODevice::WriteOnly);
    auto backend = std::make_unique<FakeHidBackend>();
    // Fetched before the backend is moved into CUSB below; the interface, the responder and the
    // log are reached through it from then on.
    auto hid = backend->State();
    FakeHidBackend::Interface iface;
    iface.info = {node.toStdString(), CCommands::kVendorId, CCommands::kProductId, {}};
    hid->interfaces.push_back(iface);
    hid->responder = Acknowledge;
    CCommands commands;
    commands.m_pUSB = std::make_unique<CUSB>(std::move(backend), std::make_unique<FakeDeviceMonitor>());
    if (!commands.m_pUSB->Connect(CCommands::kVendorId, CCommands::kProductId, 1))
        return {};
    // Nothing restarts here: the requests end with FINISH_DOWNLOAD.
    commands.m_nRestartPauseMs = 0;
    commands.m_nReturnTimeoutMs = 0;
    const bool ok = work(commands, manifest);
    if (!ok)
        return {};
    std::lock_guard<std::mutex> lock(hid->mutex);
    // The copy is made before the lock is released, since the return value is built before locals
    // are destroyed.
    return hid->written;
}

} // namespace

std::vector<RequestRecorder::Report> RequestRecorder::DspTransfer(const ReleaseManifest &manifest,
                                                                  const std::vector<std::uint8_t> &image)
{
    // Capturing the image by reference is enough because Record runs the work before it returns.
    return Record(manifest, [&image](CCommands &commands, const ReleaseManifest &release) {
        const QByteArrayView bytes(reinterpret_cast<const char *>(image.data()), qsizetype(image.size()));
        return commands.DownloadDspImage(bytes, 2, release.m_NewDspVersionBytes, [] {}) == 1;
    });
}

std::vector<RequestRecorder::Report> RequestRecorder::WholeUpdate(const ReleaseManifest &manifest)
{
    return Record(manifest, [](CCommands &commands, const ReleaseManifest &release) {
        UpdatePlan plan;
        plan.updateDsp = plan.updateMcu = true;
        plan.replaceSlot = 2;
        FirmwareDownload download(commands);
        if (!download.StartDownloadThread(plan, release.m_NewDspVersionBytes))
            return false;
        // The thread works on COMMANDS, which belongs to Record, and Record reads the log next, so
        // the work must not return while it runs.
        download.WaitForDownloadThread();
        // What the worker reported, thrown away with the download.
        QCoreApplication::sendPostedEvents(&download);
        return true;
    });
}

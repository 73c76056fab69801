#include "bench/RequestRecorder.h"

#include "headset/CCommands.h"
#include "tests/support/FakeHid.h"
#include "usb/CUSB.h"

#include <QCoreApplication>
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
        r[1] = 0x55;
        r[2] = 3;
        r[4] = w[4] == CCommands::END_DOWNLOAD ? 0x69 : 0x00;
        r[5] = w[4];
    }
    return r;
}

template <class Work>
std::vector<FakeHidBackend::Report> Record(const ReleaseManifest &manifest, Work work)
{
    QObject target;
    auto backend = std::make_unique<FakeHidBackend>();
    auto hid = backend->State();
    FakeHidBackend::Interface iface;
    iface.info = {"/dev/hidraw-recorder", CCommands::kVendorId, CCommands::kProductId};
    hid->interfaces.push_back(iface);
    hid->responder = Acknowledge;
    QObject sink;
    CCommands commands(&target);
    commands.m_pUSB = std::make_unique<CUSB>(&target, std::move(backend), std::make_unique<FakeDeviceMonitor>());
    if (!commands.m_pUSB->Connect(CCommands::kVendorId, CCommands::kProductId, 1))
        return {};
    commands.SetDspTarget(2, manifest.m_NewDspVersionBytes);
    // Nothing restarts here: the requests end with FINISH_DOWNLOAD.
    commands.m_nRestartPauseMs = 0;
    commands.m_nReturnTimeoutMs = 0;
    commands.SetProgressWindow(&sink);
    const bool ok = work(commands);
    commands.WaitForDownloadThread();
    QCoreApplication::sendPostedEvents(&sink);
    if (!ok)
        return {};
    std::lock_guard<std::mutex> lock(hid->mutex);
    return hid->written;
}

} // namespace

std::vector<RequestRecorder::Report> RequestRecorder::DspTransfer(const ReleaseManifest &manifest,
                                                                  const std::vector<std::uint8_t> &image)
{
    return Record(manifest, [&image](CCommands &commands) {
        commands.m_pDSPImage = image.data();
        commands.m_nDSPImageSize = static_cast<std::uint32_t>(image.size());
        return commands.DownloadDspImage() == 1;
    });
}

std::vector<RequestRecorder::Report> RequestRecorder::WholeUpdate(const ReleaseManifest &manifest)
{
    return Record(manifest, [](CCommands &commands) {
        commands.m_bUpdateDSP = commands.m_bUpdateMCU = 1;
        return commands.StartDownloadThread() == 1;
    });
}

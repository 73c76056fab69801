// Fuzz target: every reply the headset can give, on both channels, to the
// queries and to the DSP and MCU transfers, through CCommands and CUSB
// against an in-process HID stack whose device answers with the fuzzer's
// bytes. Besides staying inside every buffer, each call must report exactly
// what the replies said: a query returns what its reply carries, a transfer
// succeeds only when every step was acknowledged; a reply on another report
// ID than its request's answers nothing, and no byte a command does not
// read decides anything.
//
// Input: the first byte picks the device's report lengths; then one reply
// after another, each a length byte L followed by L bytes (L % 67: 1 to 65
// bytes; 0 and 66 for no reply at all, as a read of nothing is a time-out
// to the link). When the input runs out, nothing answers.
#include "headset/CCommands.h"
#include "tests/support/FakeHid.h"
#include "usb/CUSB.h"

#include <QCoreApplication>
#include <QObject>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Report = FakeHidBackend::Report;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// What the device was asked and what it answered, one entry per write.
struct Exchange
{
    Report request;
    bool answered = false;
    Report reply; // as the link reads it: cut to the input report length
};

struct Replies
{
    const std::uint8_t *data = nullptr;
    std::size_t size = 0, at = 0;
    std::size_t inputLength = 64;
    std::vector<Exchange> log;

    std::optional<Report> Next(const Report &request)
    {
        Exchange e;
        e.request = request;
        std::optional<Report> answer;
        if (at < size) {
            const std::size_t n = data[at++] % 67;
            if (n >= 1 && n <= 65) {
                const std::size_t take = std::min(n, size - at);
                answer = Report(data + at, data + at + take);
                at += take;
            }
        }
        if (answer && answer->empty())
            answer.reset();
        // A report with another report ID than the request's is no answer to
        // it: the link passes it over and the request times out.
        if (answer && (*answer)[0] == request[0]) {
            e.answered = true;
            e.reply.assign(answer->begin(), answer->begin() + std::min(answer->size(), inputLength));
        }
        log.push_back(std::move(e));
        return answer;
    }
};

// A byte of the reply as the command layer sees it: after the report ID,
// zero where the report was shorter.
std::uint8_t At(const Exchange &e, std::size_t i)
{
    return i + 1 < e.reply.size() ? e.reply[i + 1] : 0;
}

// The reply's bytes after the report ID.
std::size_t Bytes(const Exchange &e)
{
    return e.reply.empty() ? 0 : e.reply.size() - 1;
}

struct Device
{
    std::shared_ptr<FakeHidBackend::Shared> hid;
    std::unique_ptr<CCommands> commands;
    HidCaps caps;
};

Replies g_replies;
std::vector<std::unique_ptr<Device>> g_devices;

std::unique_ptr<Device> MakeDevice(std::uint16_t in, std::uint16_t out)
{
    auto d = std::make_unique<Device>();
    auto backend = std::make_unique<FakeHidBackend>();
    d->hid = backend->State();
    FakeHidBackend::Interface iface;
    iface.info = {"/dev/hidraw-fuzz", CCommands::kVendorId, CCommands::kProductId, {}};
    iface.caps = {in, out};
    d->hid->interfaces.push_back(iface);
    d->hid->responder = [](const Report &w) { return g_replies.Next(w); };
    d->caps = iface.caps;
    d->commands = std::make_unique<CCommands>();
    d->commands->m_pUSB = std::make_unique<CUSB>(std::move(backend), std::make_unique<FakeDeviceMonitor>());
    if (!d->commands->m_pUSB->Connect(CCommands::kVendorId, CCommands::kProductId, 1))
        std::abort();
    d->commands->m_nRestartPauseMs = 0;
    d->commands->m_nReturnTimeoutMs = 0;
    return d;
}

const std::uint8_t kDspImage[150] = {1, 2, 3, 4, 5};
const char kMcuImage[] = ":0300000002000BF0\r\n:0300030002000BED\r\n:00000001FF\r\n";

// Checks a query's buffer against its reply: COPIED bytes from reply
// offset FROM, the rest of the buffer untouched (zero).
void CheckCopy(const std::uint8_t *buffer, std::size_t size, const Exchange &e, std::size_t from, std::size_t copied)
{
    for (std::size_t i = 0; i < size; ++i)
        Check(buffer[i] == (i < copied ? At(e, from + i) : 0));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    g_devices.push_back(MakeDevice(64, 64));
    g_devices.push_back(MakeDevice(65, 65));
    g_devices.push_back(MakeDevice(8, 8));
    g_devices.push_back(MakeDevice(2, 2));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    Device &d = *g_devices[data[0] % g_devices.size()];
    CCommands &c = *d.commands;
    g_replies = Replies{data + 1, size - 1, 0, d.caps.InputReportByteLength, {}};

    // The queries, each into a buffer of exactly its size.
    {
        auto model = std::make_unique<std::uint8_t[]>(16);
        auto serial = std::make_unique<std::uint8_t[]>(16);
        auto version = std::make_unique<std::uint8_t[]>(20);
        auto slot1 = std::make_unique<std::uint8_t[]>(13);
        auto slot2 = std::make_unique<std::uint8_t[]>(13);
        std::uint8_t *text[2] = {model.get(), serial.get()};
        int r[5];
        r[0] = c.GetModelNumber(model.get());
        r[1] = c.GetSerialNumber(serial.get());
        r[2] = c.GetMcuVersion(version.get());
        r[3] = c.GetDspImageInfo(1, slot1.get());
        r[4] = c.GetDspImageInfo(2, slot2.get());
        Check(g_replies.log.size() == 5);
        // The texts: L - 2 bytes from byte 4 (none when L is below 2), the
        // first 16 of them kept; the version: L bytes from byte 3, reaching
        // byte 7, the first 20 kept. Every other byte is free.
        for (int q = 0; q < 2; ++q) {
            const Exchange &e = g_replies.log[q];
            const int length = At(e, 1);
            const std::size_t carried = length > 2 ? std::size_t(length - 2) : 0;
            const bool ok = e.answered && Bytes(e) >= 2 && (carried == 0 || Bytes(e) >= 4 + carried);
            Check(r[q] == (ok ? 1 : 0));
            CheckCopy(text[q], 16, e, 4, ok ? std::min<std::size_t>(carried, 16) : 0);
        }
        const Exchange &v = g_replies.log[2];
        const int length = At(v, 1);
        const bool ok = v.answered && Bytes(v) >= 2 && length >= 5 && Bytes(v) >= std::size_t(length) + 3;
        Check(r[2] == (ok ? 1 : 0));
        CheckCopy(version.get(), 20, v, 3, ok ? std::min<std::size_t>(length, 20) : 0);
        for (int s = 0; s < 2; ++s) {
            const Exchange &e = g_replies.log[3 + s];
            const bool ok = e.answered && Bytes(e) >= 2 + 13;
            Check(r[3 + s] == (ok ? 1 : 0));
            CheckCopy(s == 0 ? slot1.get() : slot2.get(), 13, e, 2, ok ? 13 : 0);
        }
    }

    // The DSP transfer: start, three packets, end; each needs its ACK.
    {
        g_replies.log.clear();
        const QByteArrayView image(reinterpret_cast<const char *>(kDspImage), sizeof kDspImage);
        const int r = c.DownloadDspImage(image, 2, {1, 1, 0, 6}, [] {});
        bool acked = true;
        for (const Exchange &e : g_replies.log)
            acked = acked && e.answered && Bytes(e) >= 1 && At(e, 0) == 0xAA;
        Check(r == (acked && g_replies.log.size() == 5 ? 1 : 0));
        Check(g_replies.log.size() <= 5);
    }

    // The MCU transfer: start (any reply), three lines (status 0), end
    // (0x69), finish (0), each status in a reply that reaches it. It stops at
    // the first step that was not acknowledged. No headset comes back from
    // the restart that FINISH_DOWNLOAD begins, so an acknowledged FINISH
    // fails for want of the return; a FINISH sent whose reply is missing or
    // too short to hold a status may have been acted on, and the headset
    // that stayed is handed on to be read (1); one refused with a status
    // fails.
    {
        g_replies.log.clear();
        const int r = c.DownloadMcuImage(QByteArrayView(kMcuImage, sizeof kMcuImage - 1), [] {});
        const std::vector<Exchange> &log = g_replies.log;
        std::size_t refused = log.size();
        for (std::size_t i = 0; i < log.size() && refused == log.size(); ++i) {
            const std::uint8_t expected = i == 4 ? 0x69 : 0x00;
            const bool acked = log[i].answered && (i == 0 || (Bytes(log[i]) >= 4 && At(log[i], 3) == expected));
            if (!acked)
                refused = i;
        }
        Check(log.size() == std::min<std::size_t>(refused + 1, 6));
        const bool finishUnknown = log.size() == 6 && (!log[5].answered || Bytes(log[5]) < 4);
        Check(r == (finishUnknown ? 1 : 0));
    }

    // Whatever the link posted to itself (its device-change timers).
    QCoreApplication::sendPostedEvents();
    std::lock_guard<std::mutex> lock(d.hid->mutex);
    d.hid->written.clear();
    d.hid->queued.clear();
    return 0;
}

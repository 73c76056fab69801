#include "cli/CliReport.h"

#include "headset/DeviceText.h"

#include <QJsonArray>
#include <algorithm>

namespace {

QString DspText(const DspImageInfo &image)
{
    if (!image.IsValid())
        return QString();
    const DspVersion v = image.Version();
    return QString::asprintf("%.2d.%.2d.%.2d.%.2d", v.slot[0], v.slot[1], v.slot[2], v.slot[3]);
}

} // namespace

CliReport::Row CliReport::RowOf(const HeadsetSession &session)
{
    Row row;
    row.node = session.Node();
    row.readable = session.Readable();
    row.busy = session.Busy();
    if (!row.readable)
        return row;
    const HeadsetInfo &info = session.Info();
    row.model = session.Model();
    row.serial = session.Serial();
    row.mcu = info.mcuVersion.Text();
    for (int slot = 0; slot < 2; ++slot) {
        row.dsp[slot] = DspText(info.dspImage[slot]);
        row.dspValid[slot] = info.dspImage[slot].IsValid();
    }
    row.updateMcu = session.Plan().updateMcu;
    row.updateDsp = session.Plan().updateDsp;
    row.replaceSlot = session.Plan().replaceSlot;
    return row;
}

QString CliReport::DueText(const Row &row)
{
    if (row.busy)
        return QStringLiteral("busy (another program is updating it)");
    if (!row.readable)
        return QStringLiteral("unreadable");
    QStringList due;
    if (row.updateMcu)
        due << QStringLiteral("MCU");
    if (row.updateDsp)
        due << QStringLiteral("DSP slot %1").arg(row.replaceSlot);
    return due.isEmpty() ? QStringLiteral("up to date") : due.join(QStringLiteral(", "));
}

QString CliReport::Table(const std::vector<Row> &rows)
{
    const QStringList header{QStringLiteral("NODE"), QStringLiteral("MODEL"), QStringLiteral("SERIAL"),
                             QStringLiteral("MCU"),  QStringLiteral("DSP 1"), QStringLiteral("DSP 2"),
                             QStringLiteral("DUE")};
    std::vector<QStringList> lines{header};
    for (const Row &row : rows) {
        auto dsp = [&row](int slot) {
            return !row.readable ? QString() : row.dspValid[slot] ? row.dsp[slot] : QStringLiteral("invalid");
        };
        lines.push_back({row.node, DeviceText::Printable(row.model), DeviceText::Printable(row.serial), row.mcu,
                         dsp(0), dsp(1), DueText(row)});
    }
    std::vector<int> widths(header.size(), 0);
    for (const QStringList &line : lines)
        for (int i = 0; i < line.size(); ++i)
            widths[i] = std::max(widths[i], int(line[i].size()));
    QString text;
    for (const QStringList &line : lines) {
        QString out;
        for (int i = 0; i < line.size(); ++i)
            out += i + 1 < line.size() ? line[i].leftJustified(widths[i] + 2) : line[i];
        text += out + QLatin1Char('\n');
    }
    return text;
}

QJsonObject CliReport::RowJson(const Row &row)
{
    QJsonObject o{{QStringLiteral("node"), row.node},
                  {QStringLiteral("readable"), row.readable},
                  {QStringLiteral("busy"), row.busy}};
    if (!row.readable)
        return o;
    o.insert(QStringLiteral("model"), row.model);
    o.insert(QStringLiteral("serial"), row.serial);
    o.insert(QStringLiteral("mcu"), row.mcu);
    QJsonArray dsp;
    for (int slot = 0; slot < 2; ++slot) {
        dsp.append(QJsonObject{{QStringLiteral("slot"), slot + 1},
                               {QStringLiteral("valid"), row.dspValid[slot]},
                               {QStringLiteral("version"), row.dspValid[slot] ? QJsonValue(row.dsp[slot])
                                                                               : QJsonValue(QJsonValue::Null)}});
    }
    o.insert(QStringLiteral("dsp"), dsp);
    QJsonObject due{{QStringLiteral("mcu"), row.updateMcu}, {QStringLiteral("dsp"), row.updateDsp}};
    if (row.updateDsp)
        due.insert(QStringLiteral("dsp_slot"), row.replaceSlot);
    o.insert(QStringLiteral("due"), due);
    return o;
}

QJsonObject CliReport::ReleaseJson(const ReleaseManifest &release)
{
    return QJsonObject{{QStringLiteral("mcu"), release.m_szNewMcuVersion},
                       {QStringLiteral("dsp"), release.m_szNewDspVersion},
                       {QStringLiteral("replace_slot"), release.m_szReplaceSlot}};
}

QString CliReport::OutcomeName(HeadsetSession::Outcome outcome)
{
    using O = HeadsetSession::Outcome;
    switch (outcome) {
    case O::Installed: return QStringLiteral("installed");
    case O::UpToDate: return QStringLiteral("up-to-date");
    case O::DspFailure: return QStringLiteral("dsp-failure");
    case O::McuFailure: return QStringLiteral("mcu-failure");
    case O::Disconnected: return QStringLiteral("disconnected");
    case O::NoCommunication: return QStringLiteral("no-communication");
    case O::Busy: return QStringLiteral("busy");
    case O::Stopped: return QStringLiteral("stopped");
    }
    return QString();
}

QString CliReport::OutcomeText(HeadsetSession::Outcome outcome)
{
    using O = HeadsetSession::Outcome;
    switch (outcome) {
    case O::Installed: return QStringLiteral("Firmware Upgrade Successful.");
    case O::UpToDate: return QStringLiteral("Your Firmware is Up-To-Date.");
    case O::DspFailure: return QStringLiteral("Firmware Upgrade Failure. DSP firmware upgrade failure.");
    case O::McuFailure: return QStringLiteral("Firmware Upgrade Failure. MCU firmware upgrade failure.");
    case O::Disconnected: return QStringLiteral("Firmware Upgrade Failure. Headset disconnected during update.");
    case O::NoCommunication: return QStringLiteral("Firmware Upgrade Failure. Unable to communicate with headset.");
    case O::Busy:
        return QStringLiteral("Another program is updating this headset. Nothing was installed.");
    case O::Stopped:
        return QStringLiteral("Stopped. The headset is left as an unplug would leave it: run the update again.");
    }
    return QString();
}

bool CliReport::Failed(HeadsetSession::Outcome outcome)
{
    return outcome != HeadsetSession::Outcome::Installed && outcome != HeadsetSession::Outcome::UpToDate;
}

CliReport::Progress CliReport::ProgressOf(unsigned steps, unsigned total, qint64 elapsedMs)
{
    Progress p;
    if (total == 0)
        return p;
    const unsigned done = std::min(steps, total);
    p.percent = int(100ull * done / total);
    if (elapsedMs >= 500 && done > 0) {
        const double rate = done * 1000.0 / double(elapsedMs);
        p.packetsPerSecond = int(rate + 0.5);
        p.secondsLeft = int((total - done) / rate + 0.5);
    }
    return p;
}

QString CliReport::ProgressLine(const QString &serial, const QString &node, const Progress &progress)
{
    QString line = QStringLiteral("%1 %2  %3 %").arg(DeviceText::Printable(serial), node).arg(progress.percent, 3);
    if (progress.packetsPerSecond >= 0) {
        line += QStringLiteral("  %1 packets/s  %2:%3 left")
                    .arg(progress.packetsPerSecond, 5)
                    .arg(progress.secondsLeft / 60)
                    .arg(progress.secondsLeft % 60, 2, 10, QLatin1Char('0'));
    }
    return line;
}

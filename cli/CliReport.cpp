#include "cli/CliReport.h"

#include "headset/DeviceText.h"

#include <QJsonArray>
#include <algorithm>


CliReport::Row CliReport::RowOf(const HeadsetUpdate &headset)
{
    Row row;
    row.node = headset.Node();
    row.readable = headset.Readable();
    row.busy = !row.readable && headset.Outcome() == UpdateOutcome::Busy;
    if (!row.readable)
        return row;
    const HeadsetInfo &info = headset.Before();
    row.model = info.Model();
    row.serial = info.Serial();
    row.mcu = info.mcuVersion.Text();
    for (int slot = 0; slot < 2; ++slot) {
        row.dsp[slot] = info.dspImage[slot].FullText();
        row.dspValid[slot] = info.dspImage[slot].IsValid();
    }
    row.updateMcu = headset.Plan().updateMcu;
    row.updateDsp = headset.Plan().updateDsp;
    row.replaceSlot = headset.Plan().replaceSlot;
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
    return Columns(lines);
}

QString CliReport::Columns(const std::vector<QStringList> &lines)
{
    std::vector<int> widths;
    for (const QStringList &line : lines) {
        widths.resize(std::max(widths.size(), std::size_t(line.size())), 0);
        for (int i = 0; i < line.size(); ++i)
            widths[i] = std::max(widths[i], int(line[i].size()));
    }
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

QJsonObject CliReport::ImagesJson(const FirmwareRelease &release)
{
    auto image = [](const FirmwareRelease::Part &part) -> QJsonValue {
        if (!part.Present())
            return QJsonValue::Null;
        return QJsonObject{{QStringLiteral("bytes"), qint64(part.Size())}, {QStringLiteral("sha256"), part.Sha256()}};
    };
    return QJsonObject{{QStringLiteral("mcu"), image(release.Mcu())}, {QStringLiteral("dsp"), image(release.Dsp())}};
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

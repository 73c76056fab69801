/*
 * Reads a firmware release twice and collects what is wrong with it as a list, instead of stopping
 * at the first fault. The first reading takes the manifest and both images as a whole; the second
 * hands the manifest to the same parser one line at a time, so that what the parser took can be
 * compared with what is written there. Line numbers gathered in the second reading then pair the
 * announced versions with the images present. Checks of image size and of the progress total
 * follow, and an empty list means that nothing was found.
 */
#include "headset/ReleaseCheck.h"

#include "headset/FirmwareRelease.h"
#include "headset/ManifestParser.h"
#include "headset/TextLines.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// The width locates the end of a value, so it has to agree with the form beside it: "nn.nn.nn" is
// 8 characters, "nn.nn.nn.nn" is 11.
struct Key
{
    const char *text;  // as written in the manifest
    int width;         // of its value
    const char *form;  // of its value, for the messages
};

constexpr Key kMcu{"MCU=", 8, "a version nn.nn.nn"};
constexpr Key kDsp{"DSP=", 11, "a version nn.nn.nn.nn"};
constexpr Key kReplace{"replace=", 1, "one digit 0, 1 or 2"};

// Tells the keys apart by address, not by text: pass one of the three constants above, since a
// copy of one would fall through to the replace slot. A non-empty text field is the sign that the
// parser accepted the value.
bool Taken(const Key &key, const ReleaseManifest &m)
{
    if (&key == &kMcu)
        return !m.m_szNewMcuVersion.isEmpty();
    if (&key == &kDsp)
        return !m.m_szNewDspVersion.isEmpty();
    return !m.m_szReplaceSlot.isEmpty();
}

// Latin-1 gives each byte a character of its own, so stray bytes in a manifest still show up in
// the message.
QString Quoted(QByteArrayView text)
{
    return u'"' + QString::fromLatin1(text) + u'"';
}

} // namespace

QString ReleaseCheck::Fault::ToString() const
{
    if (line > 0)
        return QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(text);
    return QStringLiteral("%1: %2").arg(file, text);
}

std::uint32_t ReleaseCheck::ProgressUnits(qsizetype dspBytes, qsizetype mcuBytes)
{
    // Negative sizes become 0 before the cast, which would otherwise turn them into huge counts.
    // Each image is divided separately and its remainder dropped: 130 DSP bytes at 61 a unit and
    // 50 HEX bytes at 43 give 2 + 1 + 160 = 163.
    const std::uint64_t units = std::uint64_t(std::max<qsizetype>(dspBytes, 0)) / kDspUnitBytes +
                                std::uint64_t(std::max<qsizetype>(mcuBytes, 0)) / kMcuUnitBytes + kRestartUnits;
    // Held at the 32-bit maximum, because a plain cast could wrap an enormous total into a small
    // one that passes the limit in Check.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(units, 0xFFFFFFFFu));
}

QList<ReleaseCheck::Fault> ReleaseCheck::Check(const File &manifest, const File &dsp, const File &mcu,
                                               ReleaseManifest *read)
{
    QList<Fault> faults;
    auto fault = [&faults](const QString &file, int line, const QString &text) {
        faults.append(Fault{file, line, text});
    };

    // The release as the program reads it: the whole manifest, the HEX check.
    const FirmwareRelease release = FirmwareRelease::Read(FirmwareRelease::Source::Of(manifest.bytes),
                                                          FirmwareRelease::Source::Of(dsp.bytes),
                                                          FirmwareRelease::Source::Of(mcu.bytes));
    const ReleaseManifest &whole = release.Manifest();

    // --- the manifest, line by line, each line read by the program's parser
    // Lines where each key was taken, and where it was written at all.
    int mcuLine = 0, dspLine = 0, replaceLine = 0;
    // A key with a malformed value counts as written but not as taken. The two sets keep such a
    // key from being reported as absent too.
    int mcuWritten = 0, dspWritten = 0, replaceWritten = 0;
    if (!manifest.bytes) {
        fault(manifest.name, 0, QStringLiteral("missing: a release needs its manifest"));
    } else {
        // A key name written in another case or with spaces before its
        // equals sign, which the parser would pass over.
        static const QRegularExpression nearKey(QStringLiteral("(mcu|dsp|replace)\\s*="),
                                                QRegularExpression::CaseInsensitiveOption);
        TextLines lines(*manifest.bytes);
        QByteArrayView line;
        int number = 0;
        while (lines.Next(line)) {
            ++number;
            // Key names after a percent sign are not looked for. The body is a prefix of the line,
            // so positions found in it hold for the line as well.
            const qsizetype percent = line.indexOf('%');
            const QByteArrayView body = percent < 0 ? line : line.first(percent);

            // A fresh manifest for each line: a value left from an earlier line would make Taken
            // accept a bad one here.
            ReleaseManifest one;
            ManifestParser::Parse(line, one);

            // The pattern matches correct spellings too, so exact ones are filtered out: "MCU="
            // passes, "Mcu =" is a fault.
            for (auto it = nearKey.globalMatch(QString::fromLatin1(body)); it.hasNext();) {
                const QString written = it.next().captured(0);
                if (written != QLatin1String(kMcu.text) && written != QLatin1String(kDsp.text) &&
                    written != QLatin1String(kReplace.text))
                    fault(manifest.name, number,
                          QStringLiteral("\"%1\" is not a key: the keys are MCU=, DSP= and replace=, written "
                                         "exactly so").arg(written));
            }

            for (const Key *key : {&kMcu, &kDsp, &kReplace}) {
                const QByteArrayView name(key->text);
                const qsizetype at = body.indexOf(name);
                if (at < 0)
                    continue;
                int &written = key == &kMcu ? mcuWritten : key == &kDsp ? dspWritten : replaceWritten;
                // Noted before the value is judged, so that a bad value still counts as the key
                // being present.
                if (written == 0)
                    written = number;
                if (body.indexOf(name, at + 1) >= 0)
                    fault(manifest.name, number,
                          QStringLiteral("%1 stands twice on the line; the program reads only the first")
                              .arg(key->text));
                // The quoted excerpt is cut at the line's end, as slicing beyond it is not
                // allowed: "DSP=01.02" has 9 characters, fewer than the 4 + 11 wanted, so 9 are
                // shown.
                if (!Taken(*key, one)) {
                    fault(manifest.name, number,
                          QStringLiteral("%1 is not followed by %2 (%3)")
                              .arg(key->text, key->form,
                                   Quoted(line.sliced(at, std::min<qsizetype>(line.size() - at,
                                                                                name.size() + key->width)))));
                    continue;
                }
                // The first position after the value. In "MCU=01.02.034" that is 0 + 4 + 8 = 12,
                // where the "4" stands: the message quotes the whole word and then "MCU=01.02.03",
                // the part that is read.
                const qsizetype after = at + name.size() + key->width;
                if (after < line.size() && line[after] != ' ' && line[after] != '\t' && line[after] != '%') {
                    qsizetype end = after;
                    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '%')
                        ++end;
                    fault(manifest.name, number,
                          QStringLiteral("%1 runs on past %2; the program would read only %3")
                              .arg(Quoted(line.sliced(at, end - at)), key->form,
                                   Quoted(line.sliced(at, after - at))));
                }
                int &seen = key == &kMcu ? mcuLine : key == &kDsp ? dspLine : replaceLine;
                if (seen > 0)
                    fault(manifest.name, number,
                          QStringLiteral("%1 given again (first on line %2); a release states each key once")
                              .arg(key->text).arg(seen));
                seen = number;
            }
            // The number is 0 by default as well, so the text is tested first; otherwise a line
            // without MCU= would be a fault.
            if (!one.m_szNewMcuVersion.isEmpty() && one.m_nNewMcuVersion == 0)
                fault(manifest.name, number,
                      QStringLiteral("MCU=%1 is never newer than a headset's firmware").arg(one.m_szNewMcuVersion));
            if (!one.m_szNewDspVersion.isEmpty()) {
                if (one.m_nNewDspVersion == 0)
                    fault(manifest.name, number,
                          QStringLiteral("DSP=%1 is never newer than a headset's firmware").arg(one.m_szNewDspVersion));
                else if (one.m_NewDspVersionBytes[2] != 0)
                    fault(manifest.name, number,
                          QStringLiteral("DSP=%1: the third slot is not used and stays 00").arg(one.m_szNewDspVersion));
            }
        }

        if (replaceWritten == 0)
            fault(manifest.name, 0,
                  QStringLiteral("no replace= line: a release says which DSP slot a new image overwrites"));
        // One of the two is enough: a release may carry a single image.
        if (mcuWritten == 0 && dspWritten == 0)
            fault(manifest.name, 0, QStringLiteral("neither MCU= nor DSP=: the release announces no firmware"));

        // Each version announced has its image, and each image its version.
        if (mcuLine > 0 && !mcu.bytes)
            fault(manifest.name, mcuLine,
                  QStringLiteral("MCU=%1 is announced, but the MCU image %2 is missing")
                      .arg(whole.m_szNewMcuVersion, mcu.name));
        // Needs an accepted value, since the message names the version; a malformed one has had
        // its own fault.
        if (dspLine > 0 && !dsp.bytes)
            fault(manifest.name, dspLine,
                  QStringLiteral("DSP=%1 is announced, but the DSP image %2 is missing")
                      .arg(whole.m_szNewDspVersion, dsp.name));
        // Tests for the key being written, not taken, so a malformed MCU= does not also bring this
        // fault.
        if (mcuWritten == 0 && mcu.bytes)
            fault(mcu.name, 0, QStringLiteral("an MCU image without its version: %1 has no MCU= line").arg(manifest.name));
        if (dspWritten == 0 && dsp.bytes)
            fault(dsp.name, 0, QStringLiteral("a DSP image without its version: %1 has no DSP= line").arg(manifest.name));
    }
    // Filled in even when faults were found, so the caller must look at the list before relying on
    // it.
    if (read)
        *read = whole;

    // --- the DSP image: sent as it is, 61 bytes a packet, closed by its sum
    if (dsp.bytes) {
        // The limit is 4294967295 / 255 = 16843009 bytes: that many bytes of 255 add up to exactly
        // the 32-bit maximum.
        if (dsp.bytes->isEmpty())
            fault(dsp.name, 0, QStringLiteral("empty: a DSP image has at least one byte"));
        else if (std::uint64_t(dsp.bytes->size()) > kMaxDspImageBytes)
            fault(dsp.name, 0,
                  QStringLiteral("%1 bytes: more than the %2 whose 32-bit byte sum cannot wrap round")
                      .arg(dsp.bytes->size())
                      .arg(kMaxDspImageBytes));
    }

    // --- the MCU image: every record valid, every line one packet
    if (release.Mcu().status == FirmwareRelease::Status::HexInvalid)
        fault(mcu.name, release.Mcu().faultLine, release.Mcu().fault);

    // --- what the progress bar can count
    const qsizetype dspSize = dsp.bytes ? dsp.bytes->size() : 0;
    const qsizetype mcuSize = mcu.bytes ? mcu.bytes->size() : 0;
    const std::uint32_t units = ProgressUnits(dspSize, mcuSize);
    // The restart units leave 65535 - 160 = 65375 for the images, so a DSP image alone may have up
    // to 3987935 bytes at 61 a unit. The fault goes to the DSP file when there is one; with
    // neither image the total is just 160 and cannot get here.
    if (units > kMaxProgressUnits)
        fault(dsp.bytes ? dsp.name : mcu.name, 0,
              QStringLiteral("the images need %1 progress units (%2 / %3 + %4 / %5 + %6); the progress bar counts "
                             "at most %7")
                  .arg(units)
                  .arg(dspSize)
                  .arg(kDspUnitBytes)
                  .arg(mcuSize)
                  .arg(kMcuUnitBytes)
                  .arg(kRestartUnits)
                  .arg(kMaxProgressUnits));
    return faults;
}

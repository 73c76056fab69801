/*
 * Scans the text for three keys and copies each well-formed value into the manifest, the two
 * versions both as text and as a packed number. A key that is absent, malformed or behind the '%'
 * leaves its fields as they were and shows only in a lower count. The count is of matches, not of
 * distinct keys: a key taken on two lines counts twice.
 */
#include "headset/ManifestParser.h"

#include "headset/TextLines.h"

#include <cctype>

namespace {

// A version of `slots` two-digit numbers separated by periods, exactly.
bool ScanVersion(QByteArrayView line, qsizetype at, int slots, std::uint8_t out[4])
{
    // Two digits a slot with a period between slots: 3 slots take 3 * 3 - 1 = 8 characters, 4
    // slots take 11.
    const qsizetype width = slots * 3 - 1;
    if (at + width > line.size())
        return false;
    for (int s = 0; s < slots; ++s) {
        const qsizetype p = at + s * 3;
        const char hi = line[p], lo = line[p + 1];
        if (!std::isdigit(static_cast<unsigned char>(hi)) || !std::isdigit(static_cast<unsigned char>(lo)))
            return false;
        if (s + 1 < slots && line[p + 2] != '.')
            return false;
        out[s] = static_cast<std::uint8_t>((hi - '0') * 10 + (lo - '0'));
    }
    return true;
}

} // namespace

int ManifestParser::Parse(QByteArrayView text, ReleaseManifest &manifest)
{
    int keys = 0;
    TextLines lines(text);
    QByteArrayView line;
    while (lines.Next(line)) {
        const qsizetype percent = line.indexOf('%');
        const qsizetype limit = percent < 0 ? line.size() : percent;

        // Only the first occurrence in the line is tried; if its version is malformed, a later one
        // in the same line is not looked at.
        const qsizetype mcu = line.indexOf("MCU=");
        std::uint8_t v[4] = {};
        if (mcu >= 0 && mcu < limit && ScanVersion(line, mcu + 4, 3, v)) {
            manifest.m_szNewMcuVersion = QString::fromUtf8(line.sliced(mcu + 4, 8));
            // One byte a slot, the first slot highest, so that comparing numbers compares
            // versions: "01.02.03" gives 65536 + 512 + 3 = 66051. A slot is at most 99 and cannot
            // carry into the next.
            manifest.m_nNewMcuVersion = v[0] * 65536u + v[1] * 256u + v[2];
            ++keys;
        }
        const qsizetype dsp = line.indexOf("DSP=");
        if (dsp >= 0 && dsp < limit && ScanVersion(line, dsp + 4, 4, v)) {
            manifest.m_szNewDspVersion = QString::fromUtf8(line.sliced(dsp + 4, 11));
            manifest.m_nNewDspVersion =
                (std::uint32_t(v[0]) << 24) | (std::uint32_t(v[1]) << 16) | (std::uint32_t(v[2]) << 8) | v[3];
            manifest.m_NewDspVersionBytes = {v[0], v[1], v[2], v[3]};
            ++keys;
        }
        const qsizetype replace = line.indexOf("replace=");
        if (replace >= 0 && replace < limit && replace + 8 < line.size()) {
            const char digit = line[replace + 8];
            if (digit >= '0' && digit <= '2') {
                manifest.m_szReplaceSlot = QString(QLatin1Char(digit));
                ++keys;
            }
        }
    }
    return keys;
}

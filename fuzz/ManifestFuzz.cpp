// Fuzz target: the release manifest parser. Whatever the text, the parser
// stays inside it, and every key it takes is well formed: the version texts
// are exactly "nn.nn.nn" and "nn.nn.nn.nn" and agree with their packed
// numbers, the slot is one digit of 0 to 2.
#include "headset/ManifestParser.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool Digits(const QString &text, int slots, std::uint8_t *out)
{
    if (text.size() != slots * 3 - 1)
        return false;
    for (int s = 0; s < slots; ++s) {
        const QChar hi = text[s * 3], lo = text[s * 3 + 1];
        if (!hi.isDigit() || !lo.isDigit() || hi.unicode() > '9' || lo.unicode() > '9')
            return false;
        if (s + 1 < slots && text[s * 3 + 2] != u'.')
            return false;
        out[s] = static_cast<std::uint8_t>((hi.unicode() - '0') * 10 + (lo.unicode() - '0'));
    }
    return true;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    ReleaseManifest manifest;
    const int keys = ManifestParser::Parse(text, manifest);

    const qsizetype lines = text.count('\n') + 1;
    Check(keys >= 0 && keys <= 3 * lines);
    std::uint8_t v[4] = {};
    if (!manifest.m_szNewMcuVersion.isEmpty()) {
        Check(Digits(manifest.m_szNewMcuVersion, 3, v));
        Check(manifest.m_nNewMcuVersion == v[0] * 65536u + v[1] * 256u + v[2]);
    } else {
        Check(manifest.m_nNewMcuVersion == 0);
    }
    if (!manifest.m_szNewDspVersion.isEmpty()) {
        Check(Digits(manifest.m_szNewDspVersion, 4, v));
        Check(manifest.m_nNewDspVersion == ((std::uint32_t(v[0]) << 24) | (std::uint32_t(v[1]) << 16) |
                                            (std::uint32_t(v[2]) << 8) | v[3]));
        for (int i = 0; i < 4; ++i)
            Check(manifest.m_NewDspVersionBytes[i] == v[i]);
    } else {
        Check(manifest.m_nNewDspVersion == 0);
    }
    if (!manifest.m_szReplaceSlot.isEmpty())
        Check(manifest.m_szReplaceSlot == u"0" || manifest.m_szReplaceSlot == u"1" || manifest.m_szReplaceSlot == u"2");
    return 0;
}

/*
 * Turns three raw sources into one release and judges each part on its own, so a bad part never
 * stops the others from being read. Read passes each source through Take, which settles whether
 * bytes were had at all, then puts the loaded ones to a test of their own kind and lowers the
 * status of a part that fails. The text and image reports and ApplyManifest work from that stored
 * result.
 */
#include "headset/FirmwareRelease.h"

#include "headset/HexImage.h"
#include "headset/ManifestParser.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QStringList>

namespace {

using Status = FirmwareRelease::Status;

// The part that SOURCE gives, or why it gives none; NAME names the part in
// the problem.
FirmwareRelease::Part Take(const FirmwareRelease::Source &source, const char *name)
{
    FirmwareRelease::Part part;
    // Bytes are copied only for Loaded, so a part that fails here is neither Usable nor Present. A
    // source marked with any status other than Loaded or NotLoaded counts as Missing.
    switch (source.found) {
    case Status::Loaded:
        part.status = Status::Loaded;
        part.bytes = source.bytes;
        break;
    case Status::NotLoaded:
        part.status = Status::NotLoaded;
        part.fault = QStringLiteral("could not be loaded");
        break;
    default:
        part.status = Status::Missing;
        part.fault = QStringLiteral("is missing");
        break;
    }
    if (!part.fault.isEmpty())
        part.problem = QStringLiteral("%1 %2").arg(QLatin1String(name), part.fault);
    return part;
}

} // namespace

FirmwareRelease::Source FirmwareRelease::Source::Of(const std::optional<QByteArray> &bytes)
{
    return bytes ? Source{Status::Loaded, *bytes} : Source{};
}

QString FirmwareRelease::Part::Sha256() const
{
    if (!Present())
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString FirmwareRelease::Part::Summary() const
{
    // This asks for bytes, not for a good status: an MCU image that failed its HEX check keeps its
    // bytes and is still listed with size and hash.
    if (!Present())
        return QCoreApplication::translate("FirmwareRelease", "none in this release");
    return QCoreApplication::translate("FirmwareRelease", "%1 bytes, SHA-256 %2").arg(QString::number(Size()), Sha256());
}

FirmwareRelease FirmwareRelease::Read(const Source &manifest, const Source &dsp, const Source &mcu, bool standIn)
{
    FirmwareRelease release;
    release.m_standIn = standIn;

    // The manifest: a release is read when the parser takes two keys.
    release.m_manifestPart = Take(manifest, "the release manifest");
    Part &text = release.m_manifestPart;
    // Parse fills m_manifest even when it takes too few keys, and nothing clears it afterwards.
    // With MCU= alone taken, the count is 1 and the fault reads "has no DSP=, replace=".
    if (text.Usable() && ManifestParser::Parse(text.bytes, release.m_manifest) < 2) {
        const ReleaseManifest &m = release.m_manifest;
        QStringList lacking;
        if (m.m_szNewMcuVersion.isEmpty())
            lacking << QStringLiteral("MCU=");
        if (m.m_szNewDspVersion.isEmpty())
            lacking << QStringLiteral("DSP=");
        if (m.m_szReplaceSlot.isEmpty())
            lacking << QStringLiteral("replace=");
        text.status = Status::FieldsMissing;
        text.fault = QStringLiteral("has no %1").arg(lacking.join(QStringLiteral(", ")));
        text.problem =
            QStringLiteral("the release manifest %1 (it needs two of MCU=, DSP= and replace=)").arg(text.fault);
    }

    // The DSP image is sent as it is: any byte will do, but one at least.
    release.m_dsp = Take(dsp, "the DSP image");
    // A source can be Loaded with zero bytes, which makes the part Usable but not Present; it is
    // turned into Missing here so that Usable implies at least one byte.
    if (release.m_dsp.Usable() && !release.m_dsp.Present()) {
        release.m_dsp.status = Status::Missing;
        release.m_dsp.fault = QStringLiteral("is empty");
        release.m_dsp.problem = QStringLiteral("the DSP image is empty");
    }

    // A corrupt MCU image must never start a download.
    release.m_mcu = Take(mcu, "the MCU image");
    Part &hex = release.m_mcu;
    if (hex.Usable() && !HexImage::Check(hex.bytes, &hex.faultLine, &hex.fault)) {
        hex.status = Status::HexInvalid;
        hex.problem =
            QStringLiteral("the MCU image is not valid Intel HEX (%1)").arg(HexImage::Fault(hex.faultLine, hex.fault));
    }
    return release;
}

QString FirmwareRelease::ImageLines() const
{
    return QCoreApplication::translate("FirmwareRelease", "MCU image: %1").arg(m_mcu.Summary()) + QLatin1Char('\n') +
           QCoreApplication::translate("FirmwareRelease", "DSP image: %1").arg(m_dsp.Summary()) + QLatin1Char('\n');
}

void FirmwareRelease::ApplyManifest(ReleaseManifest &manifest) const
{
    // The parser writes a key's text only when it takes the key.
    if (!m_manifest.m_szNewMcuVersion.isEmpty()) {
        manifest.m_szNewMcuVersion = m_manifest.m_szNewMcuVersion;
        manifest.m_nNewMcuVersion = m_manifest.m_nNewMcuVersion;
    }
    // Text, number and bytes describe one version and are replaced together, so the target never
    // mixes two releases within a key.
    if (!m_manifest.m_szNewDspVersion.isEmpty()) {
        manifest.m_szNewDspVersion = m_manifest.m_szNewDspVersion;
        manifest.m_nNewDspVersion = m_manifest.m_nNewDspVersion;
        manifest.m_NewDspVersionBytes = m_manifest.m_NewDspVersionBytes;
    }
    if (!m_manifest.m_szReplaceSlot.isEmpty())
        manifest.m_szReplaceSlot = m_manifest.m_szReplaceSlot;
}

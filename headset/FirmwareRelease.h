#pragma once

#include "headset/ReleaseManifest.h"

#include <QByteArray>
#include <QString>
#include <optional>

// A firmware release read from its three parts (the manifest, the DSP image,
// the MCU Intel HEX image) with the manifest parser and the HEX check: what
// the release announces, each part's bytes, size and SHA-256, and whether
// each part can be used or what is wrong with it. The release built into the
// program (BuiltInRelease) and a release folder checked before it is built
// in (ReleaseCheck) are both read here. A read release never changes, so one
// may be shared between threads.
class FirmwareRelease
{
public:
    enum class Status {
        Loaded,         // there and usable
        Missing,        // not part of the release (a DSP image also when empty)
        NotLoaded,      // there, but its bytes could not be had
        FieldsMissing,  // the manifest: fewer than two keys taken
        HexInvalid,     // the MCU image: not an image that may be sent
    };

    // One part as it was found: Loaded with its bytes, Missing or NotLoaded.
    struct Source
    {
        Status found = Status::Missing;
        QByteArray bytes;

        // Loaded when there are bytes (even none at all), else Missing.
        static Source Of(const std::optional<QByteArray> &bytes);
    };

    struct Part
    {
        Status status = Status::Missing;
        QByteArray bytes;
        // What is wrong, when something is: the line at fault (counted from
        // 1; 0 for the part as a whole) and the fault itself, and the whole
        // of it as one readable sentence naming the part.
        int faultLine = 0;
        QString fault;
        QString problem;

        bool Usable() const { return status == Status::Loaded; }
        bool Present() const { return !bytes.isEmpty(); }
        qsizetype Size() const { return bytes.size(); }
        // The SHA-256 of the bytes in lower-case hexadecimal, empty when there
        // are none; worked out on each call (most runs never ask for it).
        QString Sha256() const;
        // "N bytes, SHA-256 H", or "none in this release" without bytes.
        QString Summary() const;
    };

    // Reads the release; STANDIN says the images are the generated ones of
    // development and the tests.
    static FirmwareRelease Read(const Source &manifest, const Source &dsp, const Source &mcu, bool standIn = false);

    // The manifest as the parser read it; fields of a key it lacks are empty.
    const ReleaseManifest &Manifest() const { return m_manifest; }
    const Part &ManifestPart() const { return m_manifestPart; }
    const Part &Dsp() const { return m_dsp; }
    const Part &Mcu() const { return m_mcu; }
    bool IsStandIn() const { return m_standIn; }
    // "MCU image: SUMMARY" and "DSP image: SUMMARY", each with its line end,
    // as the version texts of both front ends print them.
    QString ImageLines() const;

    // Writes each key the manifest gave into MANIFEST; the fields of a key
    // it lacks stay as they were.
    void ApplyManifest(ReleaseManifest &manifest) const;

private:
    ReleaseManifest m_manifest;
    Part m_manifestPart;
    Part m_dsp;
    Part m_mcu;
    bool m_standIn = false;
};

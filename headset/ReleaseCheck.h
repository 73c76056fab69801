#pragma once

#include "headset/Protocol.h"
#include "headset/ReleaseManifest.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

// Checks a firmware release (the manifest, the DSP image, the MCU Intel HEX
// image) before it is built into the program, with the parser and the HEX
// check the program itself runs: a release that the program would read
// differently from what its manifest says, or could not send, is refused.
class ReleaseCheck
{
public:
    // One file of the release; no bytes when the file is missing.
    struct File
    {
        QString name;
        std::optional<QByteArray> bytes;
    };

    // One fault: the file, the line (counted from 1; 0 for the file as a
    // whole) and what is wrong.
    struct Fault
    {
        QString file;
        int line = 0;
        QString text;

        // "FILE:LINE: TEXT", or "FILE: TEXT" for the whole file.
        QString ToString() const;
    };

    // What a download announces to the progress bar: one unit per 61 DSP
    // bytes, one per 43 bytes of HEX text, 160 for the headset's restart.
    static constexpr std::uint32_t kDspUnitBytes = Protocol::kDspPacketBytes;
    static constexpr std::uint32_t kMcuUnitBytes = Protocol::kMcuUnitBytes;
    static constexpr std::uint32_t kRestartUnits = 160;
    // The progress bar takes the low 16 bits of the total as its range.
    static constexpr std::uint32_t kMaxProgressUnits = 0xFFFF;
    // The DSP transfer closes with the 32-bit sum of the image bytes; up to
    // this size the sum cannot wrap round.
    static constexpr std::uint32_t kMaxDspImageBytes = 0xFFFFFFFFu / 255u;

    // The total announced when both images are sent.
    static std::uint32_t ProgressUnits(qsizetype dspBytes, qsizetype mcuBytes);

    // Every fault of the release, in the order manifest, DSP image, MCU
    // image; none when it may be built. *read receives the manifest as the
    // program reads it.
    static QList<Fault> Check(const File &manifest, const File &dsp, const File &mcu,
                              ReleaseManifest *read = nullptr);
};

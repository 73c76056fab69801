#pragma once

#include "headset/ReleaseManifest.h"

#include <cstdint>
#include <vector>

// The exact output reports the command layer sends for a piece of work,
// taken by running it against an in-process headset that acknowledges
// everything: what a bare loop must send to do the same work.
class RequestRecorder
{
public:
    using Report = std::vector<std::uint8_t>;

    // A DSP transfer of IMAGE into slot 2: start, the data packets, end.
    static std::vector<Report> DspTransfer(const ReleaseManifest &manifest, const std::vector<std::uint8_t> &image);
    // The worker's whole run with both embedded images, slot 2 replaced.
    static std::vector<Report> WholeUpdate(const ReleaseManifest &manifest);
};

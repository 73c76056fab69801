#pragma once

#include "headset/HeadsetInfo.h"
#include "headset/ReleaseManifest.h"

#include <QString>
#include <cstdint>

// What an install does to a headset, decided from its reading and the
// release it would receive: which processors are updated (only where the
// release is strictly newer, so never a downgrade; the DSP against the newer
// of its two images), which DSP slot is overwritten, and which DSP version
// the window shows. Then, from the reading after the install, whether the
// headset holds what was installed. No window and no device: plain values in,
// plain values out.
struct UpdatePlan
{
    bool updateDsp = false;
    bool updateMcu = false;
    // The DSP slot a new image overwrites: the manifest's replace digit, or
    // for 0 ("oldest", also when none was read) the slot with the older
    // image, slot 2 on a tie.
    int replaceSlot = 2;
    // The version of the image that stays, as the window shows it.
    QString shownDspVersion;

    bool Due() const { return updateDsp || updateMcu; }

    static UpdatePlan Decide(const HeadsetInfo &info, const ReleaseManifest &release, int replaceDigit);

    enum class Verdict
    {
        Installed, // both processors hold the release where they were updated
        McuBehind, // the MCU still runs older firmware than the release
        DspBehind, // the DSP image is not the release's in the slot written
    };
    // AFTER is the headset read back after the install that PLAN made. The
    // MCU is judged first.
    static Verdict Verify(const UpdatePlan &plan, const HeadsetInfo &after, const ReleaseManifest &release);
};

#include "headset/UpdatePlan.h"

UpdatePlan UpdatePlan::Decide(const HeadsetInfo &info, const ReleaseManifest &release, int replaceDigit)
{
    UpdatePlan plan;
    plan.updateDsp = release.m_nNewDspVersion > info.NewestDsp();
    plan.updateMcu = release.m_nNewMcuVersion > info.mcuVersion.Packed();
    if (replaceDigit != 0)
        plan.replaceSlot = replaceDigit;
    else
        plan.replaceSlot = info.dspImage[0].Compared() < info.dspImage[1].Compared() ? 1 : 2;
    // Any slot number but 1 shows slot 1's image, as the transfer is handed
    // the number unchanged.
    plan.shownDspVersion = info.dspImage[plan.replaceSlot == 1 ? 1 : 0].Text();
    return plan;
}

UpdatePlan::Verdict UpdatePlan::Verify(const UpdatePlan &plan, const HeadsetInfo &after, const ReleaseManifest &release)
{
    // Whatever was planned, a processor still behind the release failed.
    if (release.m_nNewMcuVersion > after.mcuVersion.Packed())
        return Verdict::McuBehind;
    if (release.m_nNewDspVersion > after.NewestDsp())
        return Verdict::DspBehind;
    // The new image must be in the slot it was written to, not only somewhere.
    if (plan.updateDsp) {
        const DspImageInfo &written = after.dspImage[plan.replaceSlot == 1 ? 0 : 1];
        if (written.Compared() != release.m_nNewDspVersion)
            return Verdict::DspBehind;
    }
    return Verdict::Installed;
}

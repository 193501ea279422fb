/*
 * Translates a build step number into a done and total pair, taken from disk copy, RAID rebuild,
 * mkfs or filesystem expansion progress, or from a constant. The step selects the source; the
 * first device text or the whole list is what that source is asked about. Results travel only
 * through the two pointers, and some paths leave one or both untouched, so the caller must
 * initialise them.
 */
#include "zelk_space.h"

#include <cmath>

#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "ylib_string.h"
#include "zelk_fs_progress.h"

namespace {

// Step 2 copies whole disks: the first device text names them, blank-separated.
void AddDiskCopyProgress(const char *disks, unsigned long long *pDone, unsigned long long *pTotal)
{
    ylib::SzListPtr parts(YLIBCSzListAlloc(512));
    if (!parts)
        return;
    if (ylib::WithBlockAddress(parts, [disks](YLIBSZLIST **pp) {
            return YLIBCStrTok(disks, " ", pp);
        }) < 0)
        return;
    // Adds to the caller's counts rather than setting them: disks at 10 of 100 and 30 of 100 raise
    // them by 40 and 200.
    for (int i = 0; i < parts->nItem; ++i) {
        unsigned long long done = 0, total = 0;
        ZELKDiskDDProgressGet(YLIBCSzListGet(parts.get(), i), &done, &total);
        *pDone += done;
        *pTotal += total;
    }
}

} // namespace

extern "C" void SpaceBuildProgressGet(int step, const YLIBSZLIST *pDevices,
                                      unsigned long long *pDone, unsigned long long *pTotal)
{
    if (pDevices == nullptr || pDevices->nItem < 1 || pDone == nullptr || pTotal == nullptr)
        return;
    const char *first = YLIBCSzListGet(pDevices, 0);
    switch (step) {
    case 2:
        AddDiskCopyProgress(first, pDone, pTotal);
        break;
    case 3:
    case 4:
    case 5:
        if (ZELKRaidRebuildProgressGet(pDevices, pDone, pTotal) != 0)
            YLOG_ERR("Failed to get RAID building status");
        break;
    case 6:
        ZELKFSMkfsStatusGet(first, pDone, pTotal);
        break;
    case 7: {
        // The fraction is dropped further down, so a reading of 42.7 is reported as 42 of 100.
        float percent = 0.0f;
        ZELKFSExpandProgressGet(first, &percent);
        // A reading past 100 (or infinite) is held at 100: the cut to an
        // integer must stay defined.
        const float held = std::isfinite(percent) ? std::fmin(percent, 100.0f) : 100.0f;
        *pDone = static_cast<unsigned long long>(held);
        *pTotal = 100;
        break;
    }
    // These steps set only the done count, to 1; the total keeps the caller's value.
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
        *pDone = 1;
        break;
    case 14:
        *pDone = 0;
        break;
    default:
        break;
    }
}

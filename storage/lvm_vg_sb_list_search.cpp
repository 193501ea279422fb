/*
 * Walks a group chain for the first record matching the filter's UUID or PV path, returning 1 if
 * found and 0 if not.
 */
#include "zelk_lvm.h"

#include <cstring>

#include "core/internal/log.h"

extern "C" int ZELKLvmVGSbListSearch(LVM_VG_SB_LIST *pList, const LVM_VG_SB_FILTER *pFilter,
                                     LVM_VG_SB **ppVG)
{
    if (pFilter == nullptr || ppVG == nullptr) {
        YLOG_DEBUG("Bad parameters");
        return -1;
    }
    for (LVM_VG_SB_LIST *node = pList; node != nullptr; node = node->next) {
        LVM_VG_SB *vg = node->pVG;
        if (vg == nullptr)
            continue;
        // A null filter field matches nothing, so a filter with both null finds no group.
        const bool byUUID = pFilter->szVGUUID != nullptr &&
                            std::strcmp(pFilter->szVGUUID, vg->szVGUUID) == 0;
        const bool byPV = pFilter->szPVPath != nullptr && vg->pPVList != nullptr &&
                          YLIBCSzListFind(vg->pPVList, pFilter->szPVPath) >= 0;
        if (byUUID || byPV) {
            *ppVG = vg;
            // The result points into the chain and must not outlive it.
            return 1;
        }
    }
    *ppVG = nullptr;
    return 0;
}

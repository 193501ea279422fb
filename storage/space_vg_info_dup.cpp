/*
 * Makes a deep copy of a volume group record, with logical and physical volume lists of its own,
 * to be freed by ZELKLvmVGInfoFree. The sizes of the logical volumes are refreshed on the way and
 * may differ from the source. When a list cannot be copied, the half-built copy is freed and NULL
 * returned.
 */
#include "zelk_space.h"

#include <cstring>

#include "core/internal/log.h"

extern "C" LVM_VG_INFO *SpaceVGInfoDup(const LVM_VG_INFO *pVG)
{
    if (pVG == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    LVM_VG_INFO *copy = ZELKLvmVGInfoAlloc();
    if (copy == nullptr)
        return nullptr;
    copy->status = pVG->status;
    std::memcpy(copy->szVGName, pVG->szVGName, sizeof copy->szVGName);
    std::memcpy(copy->szVGPath, pVG->szVGPath, sizeof copy->szVGPath);
    std::memcpy(copy->szVGUUID, pVG->szVGUUID, sizeof copy->szVGUUID);
    copy->designedPVCount = pVG->designedPVCount;
    copy->totalSize = pVG->totalSize;
    copy->freeSize = pVG->freeSize;
    copy->extentSize = pVG->extentSize;
    // A group without logical volumes is valid, so NULL counts as a failed copy only when the
    // source had a list.
    if (pVG->pLVs != nullptr) {
        copy->pLVs = LvmLVInfoListDup(pVG->pLVs);
        if (copy->pLVs == nullptr) {
            ZELKLvmVGInfoFree(copy);
            return nullptr;
        }
    }
    // The map's sizes are those of its last writing: ask the mapper devices.
    for (LVM_LV_INFO *lv = copy->pLVs; lv != nullptr; lv = lv->next) {
        unsigned long long size = 0;
        // A device that gives no size keeps the copied one; this does not fail the copy.
        if (ZELKSpaceDeviceSizeGet(lv->szMapperDev, &size) == 0)
            lv->size = size;
    }
    for (int i = 0; pVG->pPVList != nullptr && i < pVG->pPVList->nItem; ++i) {
        if (YLIBCSzListPush(&copy->pPVList, YLIBCSzListGet(pVG->pPVList, i)) < 0) {
            YLOG_ERR("Failed to copy the PV list of %s", pVG->szVGPath);
            ZELKLvmVGInfoFree(copy);
            return nullptr;
        }
    }
    return copy;
}

/*
 * Makes a zeroed group record with its own PV list, or returns null with nothing left allocated.
 */
#include "zelk_lvm.h"

#include <cstdlib>

#include "core/internal/log.h"

extern "C" LVM_VG_INFO *ZELKLvmVGInfoAlloc(void)
{
    // Zeroing leaves refCount at 0, so the first ZELKLvmVGInfoFree releases the record.
    auto *vg = static_cast<LVM_VG_INFO *>(std::calloc(1, sizeof(LVM_VG_INFO)));
    if (vg == nullptr) {
        YLOG_ERR("failed to alloc VG info, errno=%m");
        return nullptr;
    }
    vg->pPVList = YLIBCSzListAlloc(128);
    if (vg->pPVList == nullptr) {
        YLOG_ERR("failed to alloc PV list, errno=%m");
        std::free(vg);
        return nullptr;
    }
    return vg;
}

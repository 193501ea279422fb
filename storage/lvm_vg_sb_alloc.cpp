/*
 * Makes a zeroed group record with its own PV list, or returns null with nothing left allocated.
 */
#include "zelk_lvm.h"

#include <cstdlib>

#include "core/internal/log.h"

extern "C" LVM_VG_SB *ZELKLvmVGSbAlloc(void)
{
    // Zeroing leaves pLVs null, an empty chain until the volumes are listed.
    auto *vg = static_cast<LVM_VG_SB *>(std::calloc(1, sizeof(LVM_VG_SB)));
    if (vg == nullptr) {
        YLOG_ERR("Failed to allocate LVM_VG_SB , errno=%m");
        return nullptr;
    }
    vg->pPVList = YLIBCSzListAlloc(256);
    if (vg->pPVList == nullptr) {
        YLOG_ERR("Failed to allocate list, errno=0x%X", YLIBCErrorGetCode());
        std::free(vg);
        return nullptr;
    }
    return vg;
}

/*
 * Drops one holder of a group record; a refCount of 0 or 1 means the last one.
 */
#include "zelk_lvm.h"

#include <cstdlib>

extern "C" void ZELKLvmVGInfoFree(LVM_VG_INFO *pVG)
{
    if (pVG == nullptr)
        return;
    if (pVG->refCount >= 2) {
        --pVG->refCount;
        return;
    }
    YLIBCSzListFree(pVG->pPVList);
    LvmLVInfoListFree(pVG->pLVs);
    std::free(pVG);
}

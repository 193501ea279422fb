/*
 * Frees a group record after its two lists; null is accepted.
 */
#include "zelk_lvm.h"

#include <cstdlib>

extern "C" void ZELKLvmVGSbFree(LVM_VG_SB *pVG)
{
    if (pVG == nullptr)
        return;
    YLIBCSzListFree(pVG->pPVList);
    LvmLVInfoListFree(pVG->pLVs);
    std::free(pVG);
}

/*
 * Frees a group chain, handing each record to ZELKLvmVGSbFree with its lists.
 */
#include "zelk_lvm.h"

#include <cstdlib>

extern "C" void ZELKLvmVGSbListFree(LVM_VG_SB_LIST *pList)
{
    while (pList != nullptr) {
        LVM_VG_SB_LIST *next = pList->next;
        ZELKLvmVGSbFree(pList->pVG);
        std::free(pList);
        pList = next;
    }
}

/*
 * Releases a whole PV chain, reading each link before its node is freed.
 */
#include "zelk_lvm.h"

#include <cstdlib>

extern "C" void LvmPVSbListFree(LVM_PV_SB_LIST *pList)
{
    while (pList != nullptr) {
        LVM_PV_SB_LIST *next = pList->next;
        std::free(pList->pPV);
        std::free(pList);
        pList = next;
    }
}

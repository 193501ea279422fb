#include "zelk_space.h"

#include <cstdlib>

extern "C" void ZELKSpaceInfoListFree(SPACE_INFO *pHead)
{
    while (pHead != nullptr) {
        SPACE_INFO *next = pHead->next;
        // The logical volumes of one pool share a group: each drops its hold.
        ZELKLvmVGInfoFree(pHead->pVG);
        ZELKRaidListFree(pHead->pRaidList);
        std::free(pHead);
        pHead = next;
    }
}

/*
 * Frees a volume chain and returns null, so callers can reset their pointer in one statement.
 */
#include "zelk_mount_vol.h"

#include <cstdlib>

extern "C" ZELKVOLINFOLIST *ZELKMountVolInfoFree(ZELKVOLINFOLIST *pList)
{
    while (pList != nullptr) {
        ZELKVOLINFOLIST *next = pList->pNext;
        std::free(pList);
        pList = next;
    }
    return nullptr;
}

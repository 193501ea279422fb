/*
 * Frees count records, then the array holding them; a count of zero or less frees nothing.
 */
#include <cstdlib>

#include "zelk_backup.h"

void ZELKNetBkpConfFreeAll(ZELKNETBKPCONF **pSets, int count)
{
    if (pSets == nullptr || count <= 0)
        return;
    for (int i = 0; i < count; ++i) {
        ZELKNetBkpConfFree(pSets[i]);
        pSets[i] = nullptr;
    }
    std::free(pSets);
}

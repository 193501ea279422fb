/*
 * Frees an array of sets together with the array; null entries are skipped by
 * ZELKLocalBkpConfFree.
 */
#include <cstdlib>

#include "zelk_backup.h"

void ZELKLocalBkpConfFreeAll(ZELKLOCALBKPCONF **pSets, int count)
{
    if (pSets == nullptr || count <= 0)
        return;
    for (int i = 0; i < count; ++i) {
        ZELKLocalBkpConfFree(pSets[i]);
        pSets[i] = nullptr;
    }
    std::free(pSets);
}

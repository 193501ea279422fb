/*
 * Empties the hash in place, keeping its block and bucket count. Strings handed out earlier are
 * overwritten by later sets, as the string area is filled from its start again.
 */
#include "core/internal/szhash.h"
#include "ylib_hash.h"

void YLIBCSzHashClear(PYLIBSZHASH pHash)
{
    if (!pHash)
        return;
    for (int i = 0; i < pHash->nBucket; ++i)
        pHash->bucket[i].key = nullptr;
    pHash->nItem = 0;
    pHash->cbFree = pHash->cbStrArea;
    pHash->pNextFree = ylib::szhash::StringArea(pHash);
}

/*
 * Counts the keys and, when a list is given, pushes them onto it in bucket order, not the order of
 * insertion. A failed push returns -1 but leaves the keys already pushed in the list.
 */
#include "ylib_hash.h"

int YLIBCSzHashEnumKey(const YLIBSZHASH *pHash, PYLIBSZLIST *ppList)
{
    if (!pHash)
        return -1;
    if (pHash->nItem == 0)
        return 0;
    int count = 0;
    for (int i = 0; i < pHash->nBucket; ++i) {
        const char *key = pHash->bucket[i].key;
        if (!key)
            continue;
        ++count;
        if (ppList && YLIBCSzListPush(ppList, key) < 0)
            return -1;
    }
    return count;
}

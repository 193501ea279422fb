#include "core/internal/szhash.h"
#include "ylib_hash.h"

const char *YLIBCSzHashRemoveKey(PYLIBSZHASH pHash, const char *szKey)
{
    if (!pHash || !szKey)
        return nullptr;
    const int i = ylib::szhash::Find(pHash, szKey);
    if (i < 0)
        return nullptr;
    // The value stays set: it marks the bucket as removed, not empty, so
    // probes for keys stored past it go on.
    pHash->bucket[i].key = nullptr;
    pHash->nItem -= 1;
    return pHash->bucket[i].value;
}

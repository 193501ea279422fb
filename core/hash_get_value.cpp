/*
 * Looks a key up and returns the stored text itself, not a copy, so a later set can overwrite or
 * move it.
 */
#include "core/internal/szhash.h"
#include "ylib_hash.h"

const char *YLIBCSzHashGetValue(const YLIBSZHASH *pHash, const char *szKey)
{
    if (!pHash || !szKey)
        return nullptr;
    const int i = ylib::szhash::Find(pHash, szKey);
    return i < 0 ? nullptr : pHash->bucket[i].value;
}

/*
 * Finds the value stored under a key; the true makes the shared Lookup match keys.
 */
#include "zelk_pool_meta.h"

#include "storage/internal/pool_meta.h"

extern "C" int SpacePoolMetaValueGet(POOL_META *pMeta, const char *szKey, char *szBuf, int cbBuf)
{
    return ylib::poolmeta::Lookup(pMeta, szKey, true, szBuf, cbBuf);
}

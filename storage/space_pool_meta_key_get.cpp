/*
 * Finds the key stored with a value; the false makes the shared Lookup match values instead of
 * keys.
 */
#include "zelk_pool_meta.h"

#include "storage/internal/pool_meta.h"

extern "C" int SpacePoolMetaKeyGet(POOL_META *pMeta, const char *szValue, char *szBuf, int cbBuf)
{
    return ylib::poolmeta::Lookup(pMeta, szValue, false, szBuf, cbBuf);
}

/*
 * Makes a hash with the default bucket count, raising a too small string area to the minimum.
 */
#include "ylib_hash.h"

PYLIBSZHASH YLIBCSzHashAlloc(int cbStrArea)
{
    if (cbStrArea < YLIB_SZHASH_MIN_STRAREA)
        cbStrArea = YLIB_SZHASH_MIN_STRAREA;
    return YLIBCSzHashAllocEx(YLIB_SZHASH_DEFAULT_BUCKETS, cbStrArea);
}

/*
 * Allocates a zeroed record of the default size and notes that size in cbAlloc, which
 * YLIBCMResultInit compares with its need.
 */
#include <cstdlib>

#include "core/internal/log.h"
#include "ylib_mresult.h"

PYLIBMRESULT YLIBCMResultAlloc(void)
{
    auto *r = static_cast<PYLIBMRESULT>(std::calloc(1, YLIB_MRESULT_ALLOC_SIZE));
    if (!r) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    r->cbAlloc = YLIB_MRESULT_ALLOC_SIZE;
    return r;
}

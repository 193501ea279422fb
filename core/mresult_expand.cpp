/*
 * Resizes a record to a multiple of 8 bytes; the caller must go on with the returned pointer, as
 * the block may move.
 */
#include <limits>

#include "core/internal/log.h"
#include "ylib_mem.h"
#include "ylib_mresult.h"

PYLIBMRESULT YLIBCMResultExpand(PYLIBMRESULT pMResult, int cbNeed)
{
    YLIB_CHECK_ARG(((void *)0) != pMResult, nullptr);
    // Never below the header and the codes in use, and never past int.
    const long long inUse = 12 + 4LL * pMResult->nItems;
    if (cbNeed < inUse || cbNeed > std::numeric_limits<int>::max() - 8) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    // Goes to the next multiple of 8 above cbNeed, even from an exact one: 20 gives 24, and 24
    // gives 32.
    const int cb = (cbNeed / 8) * 8 + 8;
    auto *grown = static_cast<PYLIBMRESULT>(reallocf(pMResult, static_cast<size_t>(cb)));
    if (!grown) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    grown->cbAlloc = cb;
    return grown;
}

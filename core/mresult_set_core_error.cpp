/*
 * Stores one code; the index must be below nItems, so YLIBCMResultInit has to set the number of
 * items first.
 */
#include "core/internal/log.h"
#include "ylib_mresult.h"

int YLIBCMResultSetCoreError(PYLIBMRESULT pMResult, unsigned int idx, int code)
{
    YLIB_CHECK_ARG(((void *)0) != pMResult, -1);
    YLIB_CHECK_ARG(idx < pMResult->nItems, -1);
    pMResult->coreError[idx] = code;
    return 0;
}

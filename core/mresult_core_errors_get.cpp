/*
 * Hands out the record's own code array, or null when it holds no items.
 */
#include "core/internal/log.h"
#include "ylib_mresult.h"

int *YLIBCMResultCoreErrorsGet(PYLIBMRESULT pMResult)
{
    YLIB_CHECK_ARG(((void *)0) != pMResult, nullptr);
    return pMResult->nItems == 0 ? nullptr : pMResult->coreError;
}

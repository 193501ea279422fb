/*
 * Answers 1 only when the record has at least one code and all of them are zero; an empty record
 * gives 0.
 */
#include "core/internal/log.h"
#include "ylib_mresult.h"

int YLIBCMResultCoreSuccess(PYLIBMRESULT pMResult)
{
    YLIB_CHECK_ARG(((void *)0) != pMResult, 0);
    const int *codes = YLIBCMResultCoreErrorsGet(pMResult);
    if (!codes)
        return 0;
    for (unsigned int i = 0; i < pMResult->nItems; ++i) {
        if (codes[i] != 0)
            return 0;
    }
    return 1;
}

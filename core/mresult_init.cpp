#include <cstdint>
#include <limits>

#include "core/internal/log.h"
#include "ylib_mresult.h"

PYLIBMRESULT YLIBCMResultInit(PYLIBMRESULT pMResult, unsigned int nItems, int code)
{
    YLIB_CHECK_ARG(((void *)0) != pMResult, nullptr);
    const std::int64_t need = 4 * static_cast<std::int64_t>(nItems) + 16;
    if (need > std::numeric_limits<int>::max() - 8) {
        // The caller replaces its pointer by the result: NULL must mean the
        // record is gone, whatever the reason.
        YLIBCMResultFree(pMResult);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    if (pMResult->cbAlloc < need) {
        pMResult = YLIBCMResultExpand(pMResult, static_cast<int>(need));
        if (!pMResult)
            return nullptr;
    }
    pMResult->pluginError = 0;
    pMResult->nItems = nItems;
    for (unsigned int i = 0; i < nItems; ++i)
        pMResult->coreError[i] = code;
    return pMResult;
}

/*
 * Sets the flag to 1, the one value YLIBCMResultPluginSuccess reads as failure.
 */
#include "core/internal/log.h"
#include "ylib_mresult.h"

int YLIBCMResultSetPluginError(PYLIBMRESULT pMResult)
{
    YLIB_CHECK_ARG(((void *)0) != pMResult, -1);
    pMResult->pluginError = 1;
    return 0;
}

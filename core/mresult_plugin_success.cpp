/*
 * For a non-null record, only a pluginError of exactly 1 counts as failure.
 */
#include "core/internal/log.h"
#include "ylib_mresult.h"

int YLIBCMResultPluginSuccess(PYLIBMRESULT pMResult)
{
    YLIB_CHECK_ARG(((void *)0) != pMResult, 0);
    return pMResult->pluginError == 1 ? 0 : 1;
}

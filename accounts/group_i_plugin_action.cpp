/*
 * Runs a plugin action for a group after GROUPIPluginArgSet has put the names and result into the
 * plugin data. If that fails, the action is not run.
 */
#include "core/internal/log.h"
#include "ylib_plugin.h"
#include "zelk_group.h"

extern "C" int GROUPIPluginAction(int action, PLUGIN_COMMON_DATA *pstPluginCommonData,
                                  const char *szOldGrpName, const char *szGrpName, int result)
{
    YLIB_CHECK_ARG(((void *)0) != pstPluginCommonData, -1);
    YLIB_CHECK_ARG(NULL != szGrpName, -1);
    if (GROUPIPluginArgSet(pstPluginCommonData, szOldGrpName, szGrpName, result) != 0)
        return -1;
    return ZELKPluginAction(action, pstPluginCommonData);
}

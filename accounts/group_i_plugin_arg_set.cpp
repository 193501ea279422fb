/*
 * Stores a group operation's result and names as plugin arguments.
 */
#include "core/internal/log.h"
#include "ylib_plugin.h"
#include "zelk_group.h"

extern "C" int GROUPIPluginArgSet(PLUGIN_COMMON_DATA *pstPluginCommonData,
                                  const char *szOldGrpName, const char *szGrpName, int result)
{
    YLIB_CHECK_ARG(((void *)0) != pstPluginCommonData, -1);
    YLIB_CHECK_ARG(NULL != szGrpName, -1);
    // The chain stops at the first failure, leaving earlier arguments set. The old name may be
    // null, and ORIGIN_GROUP_NAME is still set then.
    if (ZELKPluginSetArgInt(pstPluginCommonData, "RESULT", result) != 0 ||
        ZELKPluginSetArg(pstPluginCommonData, "ORIGIN_GROUP_NAME",
                         szOldGrpName != nullptr ? szOldGrpName : "") != 0 ||
        ZELKPluginSetArg(pstPluginCommonData, "GROUP_NAME", szGrpName) != 0)
        return -1;
    return 0;
}

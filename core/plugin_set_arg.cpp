/*
 * Stores one named argument in the context's hash; an empty name is refused. The hash call gets
 * the address of the field, so it can replace the pointer there.
 */
#include "core/internal/error_keep.h"
#include "ylib_plugin.h"

extern "C" int ZELKPluginSetArg(PLUGIN_COMMON_DATA *pstPluginCommonData, const char *szName,
                                const char *szValue)
{
    ylib::ErrorStateKeeper keep;
    if (pstPluginCommonData == nullptr || szName == nullptr || szValue == nullptr ||
        *szName == '\0' || pstPluginCommonData->args == nullptr)
        return -1;
    return YLIBCSzHashSetValue(&pstPluginCommonData->args, szName, szValue) < 0 ? -1 : 0;
}

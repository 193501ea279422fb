/*
 * Frees the context's list and hash, then clears the struct so that no freed pointer or
 * initialised mark stays behind.
 */
#include "core/internal/error_keep.h"
#include "ylib_plugin.h"

extern "C" int ZELKPluginExit(PLUGIN_COMMON_DATA *pstPluginCommonData)
{
    ylib::ErrorStateKeeper keep;
    if (pstPluginCommonData == nullptr)
        return -1;
    YLIBCSzListFree(pstPluginCommonData->plugins);
    YLIBCSzHashFree(pstPluginCommonData->args);
    *pstPluginCommonData = PLUGIN_COMMON_DATA{};
    return 0;
}

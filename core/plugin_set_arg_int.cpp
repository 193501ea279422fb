/*
 * Stores a number as decimal text through ZELKPluginSetArg; the temporary string lives until that
 * call returns.
 */
#include <string>

#include "ylib_plugin.h"

extern "C" int ZELKPluginSetArgInt(PLUGIN_COMMON_DATA *pstPluginCommonData, const char *szName,
                                   int value)
{
    if (pstPluginCommonData == nullptr || szName == nullptr || *szName == '\0' ||
        pstPluginCommonData->args == nullptr)
        return -1;
    return ZELKPluginSetArg(pstPluginCommonData, szName, std::to_string(value).c_str());
}

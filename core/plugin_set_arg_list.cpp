/*
 * Spreads an array over numbered arguments: for the name X and two items it sets X_NUM to 2, then
 * X_1 and X_2. A failure part way leaves the arguments already set in place.
 */
#include <string>

#include "ylib_plugin.h"

extern "C" int ZELKPluginSetArgList(PLUGIN_COMMON_DATA *pstPluginCommonData, const char *szName,
                                    const char *const *rgszItems, int cItems)
{
    if (pstPluginCommonData == nullptr || szName == nullptr || rgszItems == nullptr ||
        *szName == '\0' || pstPluginCommonData->args == nullptr)
        return -1;
    const std::string name(szName);
    if (ZELKPluginSetArgInt(pstPluginCommonData, (name + "_NUM").c_str(), cItems) != 0)
        return -1;
    // A NULL item keeps its number free; the count still includes it.
    for (int i = 1; i <= cItems; ++i) {
        // The numbers in the names start at 1, the array at 0.
        if (rgszItems[i - 1] != nullptr &&
            ZELKPluginSetArg(pstPluginCommonData, (name + "_" + std::to_string(i)).c_str(),
                             rgszItems[i - 1]) != 0)
            return -1;
    }
    return 0;
}

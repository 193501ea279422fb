/*
 * Sets the three arguments of a network plug-in: the interface names before the change, those
 * after it, and the result. The first one that fails ends the call.
 */
#include "ylib_plugin.h"
#include "zelk_net_linkaggr.h"

int ZELKNetPluginArgSet(PLUGIN_COMMON_DATA *pCtx, const char *const *rgszOrigin, int nOrigin,
                        const char *const *rgszNames, int nNames, int result)
{
    if (pCtx == nullptr || rgszOrigin == nullptr || rgszNames == nullptr)
        return -1;
    if (ZELKPluginSetArgList(pCtx, "ORIGIN_IFNAME", rgszOrigin, nOrigin) != 0 ||
        ZELKPluginSetArgList(pCtx, "IFNAME", rgszNames, nNames) != 0 ||
        ZELKPluginSetArgInt(pCtx, "RESULT", result) != 0)
        return -1;
    return 0;
}

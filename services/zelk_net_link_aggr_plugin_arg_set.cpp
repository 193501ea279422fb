/*
 * Hands the names of a bond change to the network plug-ins through ZELKNetPluginArgSet, after
 * checking every one of them.
 */
#include <vector>

#include "core/internal/ifname.h"
#include "zelk_net_linkaggr.h"

int ZELKNetLinkAggrPluginArgSet(PLUGIN_COMMON_DATA *pCtx, int action, const ZELKNETLINKAGGR *pAggr,
                                int result)
{
    if (pAggr == nullptr || pAggr->nSlave < 0 || pAggr->nSlave > ZELK_NET_LINKAGGR_SLAVES_MAX ||
        (action != ZELK_NET_LINKAGGR_PLUGIN_CREATE && action != ZELK_NET_LINKAGGR_PLUGIN_REMOVE))
        return -1;
    // The names become variables of the scripts' environment.
    if (!ylib::IfnameSafe(pAggr->szName))
        return -1;
    std::vector<const char *> slaves;
    for (int i = 0; i < pAggr->nSlave; ++i) {
        if (!ylib::IfnameSafe(pAggr->szSlave[i]))
            return -1;
        slaves.push_back(pAggr->szSlave[i]);
    }
    const char *bond[] = {pAggr->szName};
    // Counted before the null is added, so the terminator is not passed as a port.
    const int n = static_cast<int>(slaves.size());
    slaves.push_back(nullptr); // an array even with no slave
    // On creation the ports are the origin and the bond is the new name; on removal the two swap.
    // Two ports joined into one bond thus give counts of 2 and 1, and its removal 1 and 2.
    if (action == ZELK_NET_LINKAGGR_PLUGIN_CREATE)
        return ZELKNetPluginArgSet(pCtx, slaves.data(), n, bond, 1, result);
    return ZELKNetPluginArgSet(pCtx, bond, 1, slaves.data(), n, result);
}

/*
 * Carries the eth0_mtu setting over to bond0_mtu when bond0 is the sole interface reported and has
 * no such key yet. Any other layout is left alone with result 0, and a second run changes nothing
 * once the key is there.
 */
#include <cstring>

#include "updater/steps/internal/step_keys.h"
#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_net.h"

extern "C" int UpgradeBondMTUKey(void)
{
    int result = 0;
    YLIBNETIFINFO links[ZELK_NET_IF_LIST_MAX] = {};
    const int n = YLIBNetGetInterfaceInfo(links, ZELK_NET_IF_LIST_MAX, ZELK_NET_KIND_LINKS);
    // A read error counts as "bond0_mtu is there": nothing is overwritten.
    if (n == 1 && strcmp(links[0].szName, "bond0") == 0 &&
        YLIBCFileGetKeyValue(YLIB_INFO_CONF, "bond0_mtu", nullptr, 0, 0) == 0) {
        char mtu[32] = "";
        // A result of 1 or less, which takes in an absent key and a read error, skips the write
        // and still counts as success.
        if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, "eth0_mtu", mtu, sizeof mtu, 0) > 1 &&
            YLIBCFileSetKeyValue(YLIB_INFO_CONF, "bond0_mtu", mtu, updt::steps::kInfoFormat) <
                0) {
            STEP_LOG("Failed to update [%s] in /etc/zelkinfo.conf.", "bond0_mtu");
            result = -1;
        }
    }
    STEP_LOG_ERR_EQ("UpgradeBondMTUKey", result);
    return result;
}

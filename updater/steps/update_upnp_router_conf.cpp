/*
 * When runupnpportmapping is yes, records the default gateway in router.conf as a section named by
 * its address, with router_type set to upnp. With any other setting it returns 0 and leaves the
 * file alone.
 */
#include <cstring>

#include "updater/steps/internal/step_log.h"
#include "updt_steps.h"
#include "ylib_error.h"
#include "ylib_file.h"
#include "ylib_hash.h"
#include "ylib_info.h"
#include "zelk_net.h"

namespace {

// A gateway the file does not know yet gets a section of its own.
bool AddRouterSection(const char *file, const char *gateway)
{
    PYLIBSZHASH hash = YLIBCSzHashAlloc(256);
    if (hash == nullptr)
        return false;
    const bool ok = YLIBCSzHashSetValue(&hash, "router_type", "upnp") >= 0 &&
                    YLIBCFileAddSection(file, gateway, hash, "%s=%s\n") == 1;
    YLIBCSzHashFree(hash);
    return ok;
}

}  // namespace

extern "C" int UpdateUPnPRouterConf(void)
{
    constexpr const char *kRouterConf = "/etc/portforward/router.conf";
    if (YLIBCFileCheckKeyValue(YLIB_INFO_CONF, "runupnpportmapping", "yes", 0) != 1)
        return 0;
    // Fits the longest dotted quad, 15 characters, and its NUL.
    char gateway[16] = "";
    if (ZELKNetDefaultGatewayGet(gateway, sizeof gateway) < 0) {
        STEP_LOG("%s", "Failed to get default gateway.");
        return -1;
    }
    if (!BlZELKNetIsIPAddr(gateway) || strcmp(gateway, "0.0.0.0") == 0) {
        STEP_LOG("InValied Gateway IP [%s]", gateway);
        return -1;
    }
    // Only YLIB_ERR_SECTION leads to adding the section; another error fails the step at once.
    if (YLIBCFileSetSectionValue(kRouterConf, gateway, "router_type", "upnp", "%s=%s\n") < 0 &&
        !(YLIBCErrorGetCode() == YLIB_ERR_SECTION && AddRouterSection(kRouterConf, gateway))) {
        STEP_LOG("Failed to set section of [%s] in file[%s]", gateway, kRouterConf);
        return -1;
    }
    return 0;
}

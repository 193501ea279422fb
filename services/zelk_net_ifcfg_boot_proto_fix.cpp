/*
 * Makes sure an ifcfg file ends up with a BOOTPROTO of static or dhcp, by adding a key to the set
 * the caller will write.
 */
#include <strings.h>

#include "core/internal/log.h"
#include "ylib_file.h"
#include "zelk_net_linkaggr.h"

int ZELKNetIfcfgBootProtoFix(const char *szPath, PYLIBSZHASH *ppshSet)
{
    if (szPath == nullptr || ppshSet == nullptr || *ppshSet == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    char szProto[64] = "";
    // Case does not matter: "DHCP" is kept, while "none" or a missing key becomes dhcp.
    const bool usable =
        YLIBCFileGetKeyValue(szPath, "BOOTPROTO", szProto, sizeof(szProto), 0) > 0 &&
        (::strcasecmp(szProto, "static") == 0 || ::strcasecmp(szProto, "dhcp") == 0);
    if (!usable && YLIBCSzHashSetValue(ppshSet, "BOOTPROTO", "dhcp") < 0)
        return -1;
    return 0;
}

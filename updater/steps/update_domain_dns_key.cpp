#include "updt_steps.h"
#include "ylib_file.h"
#include "ylib_info.h"
#include "zelk_net.h"

// The key goes only once the server is set: a set that failed (refused,
// or the updater killed inside it) keeps the address for the next run.
extern "C" int UpdateDomainDNSKey(void)
{
    int result = 0;
    char dns[32] = "";
    if (YLIBCFileGetKeyValue(YLIB_INFO_CONF, "domain_dns", dns, sizeof dns, 0) > 1)
        result = ZELKNetDnsSet(dns);
    if (result >= 0) YLIBCFileRemoveKey(YLIB_INFO_CONF, "domain_dns");
    return result;
}

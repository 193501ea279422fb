/*
 * Puts a user's group ids into a hash, with the decimal gid as both key and value.
 */
#include <string>
#include <vector>

#include "accounts/internal/group_nss.h"
#include "core/internal/log.h"
#include "zelk_group.h"

extern "C" int ZELKGroupInfoGetGidHash(const char *szName, PYLIBSZHASH *ppshlist)
{
    std::vector<gid_t> gids;
    if (!zelk::group::NssUserGroupIdsForHash(szName, ppshlist, gids))
        return -1;
    for (const gid_t gid : gids) {
        const std::string id = std::to_string(gid);
        // A failed insert is logged and passed over, so the call still returns 0.
        if (YLIBCSzHashSetValue(ppshlist, id.c_str(), id.c_str()) < 0)
            YLOG_ERR("YLIBCSzHashSetValue fail, [%s]:[%s]", id.c_str(), id.c_str());
    }
    return 0;
}

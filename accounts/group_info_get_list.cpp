/*
 * Appends a user's groups to the caller's list, as names when blNames is 1 and as decimal gids
 * otherwise. The list is not cleared, so entries already in it stay.
 */
#include <string>
#include <syslog.h>
#include <vector>

#include "accounts/internal/group_nss.h"
#include "core/internal/log.h"
#include "zelk_group.h"

extern "C" int ZELKGroupInfoGetList(const char *szName, PYLIBSZLIST *ppList, int blNames)
{
    YLIB_CHECK_ARG(((void *)0) != szName, -1);
    YLIB_CHECK_ARG(((void *)0) != ppList, -1);
    YLIB_CHECK_ARG(NULL != *ppList, -1);
    std::vector<gid_t> gids;
    if (!zelk::group::NssUserGroupIds(szName, gids, LOG_INFO))
        return -1;
    for (const gid_t gid : gids) {
        std::string item;
        if (blNames == 1) {
            zelk::group::NssGroup g;
            // A gid without a readable group is left out, so the list can be shorter than the set
            // of gids.
            if (zelk::group::NssGroupByGid(gid, g) != 1) {
                YLOG_ERR("ZELKGroupInfoGetgrgid %u failed", gid);
                continue;
            }
            item = g.entry.gr_name;
        } else {
            item = std::to_string(gid);
        }
        // Unlike that, a failed push ends the call, with earlier items still listed.
        if (YLIBCSzListPush(ppList, item.c_str()) < 0) {
            YLOG_ERR("YLIBCSzListPush fail, [%s]", item.c_str());
            return -1;
        }
    }
    return 0;
}

/*
 * Fills a hash with a user's groups, mapping name to gid or, when blGidKey is 1, gid to name. A
 * group that cannot be resolved, upper-cased or inserted is logged and left out, and the call
 * still returns 0.
 */
#include <string>
#include <vector>

#include "accounts/internal/group_nss.h"
#include "core/internal/log.h"
#include "ylib_unicode.h"
#include "zelk_group.h"

extern "C" int ZELKGroupInfoGetHash(const char *szName, PYLIBSZHASH *ppshlist, int blGidKey,
                                    int blUpper)
{
    std::vector<gid_t> gids;
    if (!zelk::group::NssUserGroupIdsForHash(szName, ppshlist, gids))
        return -1;
    for (const gid_t gid : gids) {
        zelk::group::NssGroup g;
        if (zelk::group::NssGroupByGid(gid, g) != 1) {
            YLOG_ERR("ZELKGroupInfoGetgrgid %u failed", gid);
            continue;
        }
        std::string name = g.entry.gr_name;
        if (blUpper == 1) {
            char upper[384] = {};
            const int cch = YLIBCUnicodeUTF8StrUpper(g.entry.gr_name, upper, sizeof upper);
            // A length of 384 or more counts as not fitting, since the null byte needs a place
            // too; 383 is the longest accepted.
            if (cch < 0 || cch >= static_cast<int>(sizeof upper)) {
                YLOG_ERR("YLIBCUnicodeUTF8StrUpper [%s] failed. [0x%04X %s:%d]", g.entry.gr_name,
                         YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
                continue;
            }
            name = upper;
        }
        const std::string id = std::to_string(gid);
        // For gid 100 named "users", blGidKey 1 stores "100" with the value "users"; otherwise the
        // two change places.
        const std::string &key = blGidKey == 1 ? id : name;
        const std::string &value = blGidKey == 1 ? name : id;
        if (YLIBCSzHashSetValue(ppshlist, key.c_str(), value.c_str()) < 0)
            YLOG_ERR("YLIBCSzHashSetValue fail, [%s]:[%s]", key.c_str(), value.c_str());
    }
    return 0;
}

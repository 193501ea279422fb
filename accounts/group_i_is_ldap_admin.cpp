/*
 * Tells whether a directory user is an administrator by looking for the admin group's gid among
 * the user's own gids.
 */
#include <string>

#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "zelk_group.h"
#include "zelk_ldap.h"

extern "C" int GROUPIIsLDAPAdmin(const char *szUser)
{
    YLIB_CHECK_ARG(((void *)0) != szUser, -1);
    char suffix[1024] = {};
    if (ZELKLDAPLoginSuffixGet(suffix, sizeof suffix) != 0)
        return -1;
    ylib::SzListPtr gids(YLIBCSzListAlloc(512));
    if (!gids) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    // The 0 asks for gids as decimal text, which the search below relies on.
    if (ylib::WithBlockAddress(gids, [&](YLIBSZLIST **pp) {
            return ZELKGroupInfoGetList(szUser, pp, 0);
        }) != 0) {
        YLIB_SET_ERR(YLIB_ERR_PERMISSION);
        return -1;
    }
    // The directory's group is known only to the name service.
    const std::string group = std::string(ZELK_ADMIN_GROUP "@") + suffix;
    uint32_t gid = 0;
    // An admin group that cannot be found gives the answer 0 rather than a failure.
    if (ZELKGroupGetGID(group.c_str(), &gid) != 0)
        return 0;
    return YLIBCSzListFind(gids.get(), std::to_string(gid).c_str()) >= 0 ? 1 : 0;
}

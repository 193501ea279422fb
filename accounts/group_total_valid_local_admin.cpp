/*
 * Counts the members of the administrator group whose accounts ZELKUserCheckExpired reports as not
 * expired. Each failure also returns 0, so a caller cannot tell it from a group without valid
 * members by the result alone.
 */
#include <cstdint>

#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "zelk_group.h"
#include "zelk_user.h"

extern "C" int ZELKGroupTotalValidLocalAdmin(void)
{
    uint32_t gid = 0;
    if (ZELKGroupGetGID(ZELK_ADMIN_GROUP, &gid) != 0)
        return 0;
    if (gid != ZELK_ADMIN_GROUP_GID) {
        YLIB_SET_ERR(ZELK_ERR_SYSTEM_GROUP);
        return 0;
    }
    ylib::SzListPtr members(YLIBCSzListAlloc(512));
    if (!members) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return 0;
    }
    if (ylib::WithBlockAddress(members, [](YLIBSZLIST **pp) {
            return ZELKGroupListMember(ZELK_ADMIN_GROUP, pp);
        }) != 0)
        return 0;
    int count = 0;
    for (int i = 0; i < members->nItem; ++i) {
        PZELKUSER user = nullptr;
        // One member that cannot be read discards the count so far; a partial number is never
        // returned.
        if (ZELKUserGet(members->item[i], &user) != 0) {
            ZELKUserFree(user);
            return 0;
        }
        if (ZELKUserCheckExpired(user->expire) == 0)
            ++count;
        ZELKUserFree(user);
    }
    return count;
}

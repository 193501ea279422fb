/*
 * Decides whether a local user is an administrator: the built-in one is accepted by name, and
 * others must be among the valid members of ZELK_ADMIN_GROUP. Names are compared without regard to
 * case.
 */
#include <cstdint>

#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "ylib_unicode.h"
#include "zelk_group.h"

extern "C" int GROUPIIsLocalAdmin(const char *szUser)
{
    YLIB_CHECK_ARG(((void *)0) != szUser, -1);
    // The built-in administrator needs no group at all.
    if (YLIBCUnicodeUTF8StrCaseCmp(szUser, ZELK_ADMIN_USER) == 0)
        return 1;
    uint32_t gid = 0;
    if (ZELKGroupGetGID(ZELK_ADMIN_GROUP, &gid) != 0) {
        YLOG_ERR("ZELKGroupGetGID(%s) failed, zelkerr=0x%04X\n", ZELK_ADMIN_GROUP,
                 YLIBCErrorGetCode());
        return 0;
    }
    // The name alone is not enough: a group called ZELK_ADMIN_GROUP with another gid gives no
    // rights.
    if (gid != ZELK_ADMIN_GROUP_GID)
        return 0;
    ylib::SzListPtr members(YLIBCSzListAlloc(512));
    if (!members) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    // The list is lent by address because filling it may replace the block it lives in.
    if (ylib::WithBlockAddress(members, [](YLIBSZLIST **pp) {
            return ZELKGroupListMember(ZELK_ADMIN_GROUP, pp);
        }) != 0) {
        YLOG_ERR("ZELKGroupListMember(%s) failed, zelkerr=0x%04X\n", ZELK_ADMIN_GROUP,
                 YLIBCErrorGetCode());
        return -1;
    }
    for (int i = 0; i < members->nItem; ++i)
        if (YLIBCUnicodeUTF8StrCaseCmp(members->item[i], szUser) == 0)
            return 1;
    return 0;
}

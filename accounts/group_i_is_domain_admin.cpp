/*
 * Fetches the domain's administrator users and groups and checks the user against both lists.
 */
#include "accounts/internal/domain_admin.h"
#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "zelk_group.h"

extern "C" int GROUPIIsDomainAdmin(const char *szUser)
{
    YLIB_CHECK_ARG(((void *)0) != szUser, -1);
    ylib::SzListPtr groups(YLIBCSzListAlloc(512));
    ylib::SzListPtr users(YLIBCSzListAlloc(512));
    if (!groups || !users) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    // The call may change these pointers, so ownership is given up before it and taken back before
    // the result is tested.
    YLIBSZLIST *g = groups.release();
    YLIBSZLIST *u = users.release();
    const int r = ZELKGroupDomainAdminListGet(&g, &u);
    groups.reset(g);
    users.reset(u);
    if (r != 0)
        return -1;
    return zelk::group::DomainAdminListed(szUser, users.get(), groups.get());
}

/*
 * Fills the caller's two lists with the domain administrator groups and users found in the share
 * database's global entry. Both lists are emptied first, so their earlier contents are gone even
 * if a later step fails.
 */
#include "accounts/internal/domain_admin.h"
#include "core/internal/log.h"
#include "core/internal/owned_containers.h"
#include "ylib_bdb.h"
#include "zelk_group.h"
#include "zelk_share.h"

extern "C" int ZELKGroupDomainAdminListGet(PYLIBSZLIST *ppslGroups, PYLIBSZLIST *ppslUsers)
{
    YLIB_CHECK_ARG(((void *)0) != ppslGroups, -1);
    YLIB_CHECK_ARG(((void *)0) != *ppslGroups, -1);
    YLIB_CHECK_ARG(((void *)0) != ppslUsers, -1);
    YLIB_CHECK_ARG(NULL != *ppslUsers, -1);
    YLIBCSzListClear(*ppslGroups);
    YLIBCSzListClear(*ppslUsers);
    PZELKSHAREDB db = ZELKShareDBOpen();
    if (db == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    ylib::SzListPtr global(YLIBCListDBGet(db->pBdb, ZELK_SHARE_DB_GLOBAL_KEY));
    // The result stays -1 unless the global entry was read; both paths then go on to close the
    // database.
    int result = -1;
    if (!global) {
        YLOG_ERR("YLIBCListDBGet(%s) failed (%m)[0x%04X %s:%d]", ZELK_SHARE_DB_GLOBAL_KEY,
                 YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
    } else {
        result = zelk::group::DomainAdminListsFromGlobal(global.get(), ppslGroups, ppslUsers);
    }
    ZELKShareDBClose(db);
    return result;
}

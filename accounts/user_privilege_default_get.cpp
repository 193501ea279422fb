/*
 * Builds the sorted list of application ids that ZELKUserPrivilegeGet hands out for a user with no
 * stored list.
 */
#include <initializer_list>

#include "zelk_user.h"

extern "C" PYLIBSZLIST USERIPrivilegeDefaultGet(void)
{
    PYLIBSZLIST list = YLIBCSzListAlloc(YLIB_SZLIST_MIN_ALLOC);
    if (list == nullptr)
        return nullptr;
    for (const char *id : {ZELK_APP_RSYNC, ZELK_APP_FTP, ZELK_APP_WEBDAV, ZELK_APP_FILEDECK})
        if (YLIBCSzListPush(&list, id) < 0)
            return list;
    YLIBCSzListSort(list, YLIB_SZLIST_SORT_CMP);
    return list;
}

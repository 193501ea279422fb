/*
 * Runs the batch call for one user; a null pList removes the stored list instead of setting one.
 */
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int YLIBUserPrivilegeSetOne(const char *szName, PYLIBSZLIST pList)
{
    if (szName == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const char *names[1] = {szName};
    PYLIBSZLIST lists[1] = {pList};
    return ZELKUserPrivilegeSet(names, lists, 1);
}

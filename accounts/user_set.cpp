/*
 * Changes one user as a batch of one; a null szOldName creates the user, and *ppResult must
 * already be allocated.
 */
#include "core/internal/log.h"
#include "zelk_user.h"

extern "C" int ZELKUserSet(const char *szOldName, PZELKUSER pUser, PYLIBMRESULT *ppResult)
{
    if (pUser == nullptr || ppResult == nullptr || *ppResult == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const char *oldNames[1] = {szOldName};
    PZELKUSER users[1] = {pUser};
    return ZELKUserSetMulti(oldNames, users, 1, ppResult);
}

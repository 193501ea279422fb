/*
 * Finds the first unused name "base_n" for n from 1 to 99 and returns a copy the caller frees. If
 * "photo_1" exists, "photo" gives "photo_2".
 */
#include <cstdio>
#include <cstring>
#include <syslog.h>

#include "core/internal/log.h"
#include "services/internal/bkp_work.h"
#include "ylib_error.h"

char *ZELKBkpShareNameNextFree(const char *szBase)
{
    if (szBase == nullptr || *szBase == '\0')
        return nullptr;
    for (int n = 1; n <= 99; ++n) {
        char name[524];
        // snprintf returns the full length it needed, so 524 or more means a cut name, which would
        // test another share.
        if (std::snprintf(name, sizeof name, "%s_%d", szBase, n) >= static_cast<int>(sizeof name)) {
            YLIBCErrorSet(YLIB_ERR_BAD_PARAM, __FILE_NAME__, __LINE__);
            return nullptr;
        }
        PZELKSHARE share = nullptr;
        if (ZELKShareGet(name, &share) == 0) {
            ZELKShareFree(share);
            continue;
        }
        // Only the not-found error proves a name free; any other failure ends the search.
        if (YLIBCErrorGetCode() == ZELK_ERR_SHARE_NOT_FOUND)
            return strdup(name);
        syslog(LOG_ERR, "ZELKShareGet() failed!! szShare=[%s], zelkerr=[0x%04X]", name,
               YLIBCErrorGetCode());
        return nullptr;
    }
    return nullptr;
}

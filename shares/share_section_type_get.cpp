/*
 * Returns 1 for the section names global, home and printers in any letter case, 0 for others, -1
 * for null.
 */
#include <initializer_list>
#include <strings.h>

#include "core/internal/log.h"
#include "zelk_share.h"

int ShareSectionTypeGet(const char *szName)
{
    if (szName == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    for (const char *reserved : {"global", "home", "printers"})
        if (strcasecmp(szName, reserved) == 0)
            return 1;
    return 0;
}

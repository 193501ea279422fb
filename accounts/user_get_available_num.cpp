/*
 * Works out how many more local users may be added: the configured maximum less those listed, so a
 * limit of 100 with 40 users gives 60.
 */
#include <cstdlib>

#include "ylib_file.h"
#include "zelk_user.h"

extern "C" int ZELKUserGetAvailableNum(void)
{
    const int listed = ZELKUserTotalNum(ZELK_USER_TYPE_LOCAL);
    char value[33] = {};
    const int r = YLIBCFileGetKeyValue("/etc.defaults/zelkinfo.conf", "maxaccounts", value,
                                       sizeof value, 0);
    if (listed < 0 || r < 0)
        return -1;
    // No limit written: no account may be added.
    if (r == 0 || value[0] == '\0')
        return 0;
    return static_cast<int>(std::strtol(value, nullptr, 10)) - listed;
}

/*
 * Tells whether a name is root, admin or rsync in any letter case; null counts as not reserved.
 */
#include <initializer_list>
#include <strings.h>

#include "zelk_netbkp.h"

int BlZELKNetBkpIsReservedUser(const char *szUser)
{
    if (szUser == nullptr)
        return 0;
    for (const char *reserved : {"root", "admin", "rsync"})
        if (::strcasecmp(szUser, reserved) == 0)
            return 1;
    return 0;
}

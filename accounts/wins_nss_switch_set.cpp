/*
 * Adds winbind to the passwd, shadow and group lookups or removes it, stopping at the first
 * failure with the earlier databases already changed.
 */
#include <initializer_list>

#include "zelk_ldap.h"
#include "zelk_wins.h"

extern "C" int WININssSwitchSet(int blAdd)
{
    for (const char *database : {"passwd", "shadow", "group"})
        if (ZELKLDAPNssSet(database, "winbind", blAdd != 0 ? 1 : 0) != 0)
            return -1;
    return 0;
}

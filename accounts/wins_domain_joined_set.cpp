/*
 * Stores the joined flag, and on joining also runs the admin group step once the flag is written.
 */
#include "ylib_info.h"
#include "zelk_wins.h"

extern "C" int ZELKWinDomainJoinedSet(int blJoined)
{
    if (blJoined == 0)
        return YLIBCINFOSetKeyValue("domainjoined", "no") < 0 ? -1 : 0;
    if (YLIBCINFOSetKeyValue("domainjoined", "yes") < 0)
        return -1;
    return ZELKGroupAddDomainAdminGroup() != 0 ? -1 : 0;
}

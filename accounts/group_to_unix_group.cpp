/*
 * Fills a struct group from a group record without copying: name and member list still belong to
 * pGroup, which must outlive the entry.
 */
#include "core/internal/log.h"
#include "zelk_group.h"

extern "C" int ZELKGroupToUnixGroup(PZELKGROUP pGroup, struct group *pEntry)
{
    if (pGroup == nullptr || pEntry == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Static because the entry keeps pointing at it after the return; all entries filled here
    // share it.
    static char password[] = "x";
    pEntry->gr_name = pGroup->szName;
    pEntry->gr_passwd = password;
    pEntry->gr_gid = pGroup->gid;
    pEntry->gr_mem = pGroup->ppszMember;
    return 0;
}

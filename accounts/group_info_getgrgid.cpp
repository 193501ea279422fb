/*
 * Looks a group up by gid in the name service and has NssGroupCopyOut fill the caller's buffers
 * and list.
 */
#include "accounts/internal/group_nss.h"
#include "zelk_group.h"

extern "C" int ZELKGroupInfoGetgrgid(uint32_t gid, char *szName, int cbName, char *szPasswd,
                                     int cbPasswd, PYLIBSZLIST *ppList)
{
    zelk::group::NssGroup g;
    if (zelk::group::NssGroupByGid(gid, g) != 1)
        return -1;
    return zelk::group::NssGroupCopyOut(g, szName, cbName, szPasswd, cbPasswd, ppList);
}

/*
 * Looks a group up by name in the name service and hands its details to the caller.
 */
#include "accounts/internal/group_nss.h"
#include "core/internal/log.h"
#include "zelk_group.h"

extern "C" int ZELKGroupInfoGetgrnam(const char *szName, uint32_t *pGid, char *szPasswd,
                                     int cbPasswd, PYLIBSZLIST *ppList)
{
    YLIB_CHECK_ARG(((void *)0) != szName, -1);
    zelk::group::NssGroup g;
    if (zelk::group::NssGroupByName(szName, g) != 1)
        return -1;
    // pGid is optional and is written before the copy, so it can be set even when the call fails.
    if (pGid != nullptr)
        *pGid = g.entry.gr_gid;
    return zelk::group::NssGroupCopyOut(g, nullptr, 0, szPasswd, cbPasswd, ppList);
}

/*
 * Looks a group up in the name service and passes it to ZELKGroupAlloc2 to build the caller's
 * group.
 */
#include <vector>

#include "accounts/internal/group_nss.h"
#include "core/internal/log.h"
#include "zelk_group.h"

extern "C" int ZELKGroupGetFromNss(const char *szGroupName, PZELKGROUP *ppGroup)
{
    YLIB_CHECK_ARG(((void *)0) != szGroupName, -1);
    YLIB_CHECK_ARG(NULL != ppGroup, -1);
    zelk::group::NssGroup g;
    if (zelk::group::NssGroupByName(szGroupName, g) != 1)
        return -1;
    // The pointers still refer to strings held by g, so g must live until the allocation is done.
    std::vector<const char *> members;
    for (char **m = g.entry.gr_mem; m != nullptr && *m != nullptr; ++m)
        members.push_back(*m);
    members.push_back(nullptr);
    return ZELKGroupAlloc2(ppGroup, g.entry.gr_name, g.entry.gr_gid, members.data());
}

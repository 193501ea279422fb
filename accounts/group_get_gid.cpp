#include <cstdint>

#include "accounts/internal/group_db_internal.h"
#include "core/internal/log.h"
#include "zelk_group.h"

extern "C" int ZELKGroupGetGID(const char *szGroupName, uint32_t *pGid)
{
    if (szGroupName == nullptr || pGid == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const auto group = zelk::group::ReadGroup(szGroupName);
    if (!group)
        return -1;
    *pGid = group->gid;
    // A group known only by its name has no gid to give.
    return group->gid == UINT32_MAX ? -1 : 0;
}

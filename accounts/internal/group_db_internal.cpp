#include "accounts/internal/group_db_internal.h"

#include "accounts/internal/db_tables.h"
#include "accounts/internal/locked_read.h"

#include <strings.h>

#include "core/internal/log.h"
#include "zelk_user.h"

namespace zelk::group {

bool HiddenSystemGroup(int type, uint32_t gid, std::string_view name)
{
    if (type != ZELK_USER_TYPE_LOCAL || gid == UINT32_MAX || gid > 65535 || gid == 102)
        return false;
    if (name == "users")
        return false;
    return !(name.size() == 14 && strncasecmp(name.data(), "administrators", 14) == 0);
}

GroupRecordPtr ReadGroup(const char *szName)
{
    PZELKGROUP raw = nullptr;
    const int r = ZELKGroupGet(szName, &raw);
    GroupRecordPtr group(raw);
    if (r != 0)
        group.reset();
    return group;
}

int ReadGroupDb(const std::function<int(PZELKGROUPDB)> &read)
{
    return zelk::user::ReadUnderSharedLocks(YLIB_LOCK_PW | YLIB_LOCK_GR, ZELKGroupDBOpen,
                                            ZELKGroupDBClose, read);
}

void MarkGroupDbForRebuild(PZELKGROUPDB pDb)
{
    if (pDb != nullptr)
        zelk::user::MarkTablesForRebuild(zelk::user::SlotsOf(pDb, kGroupTables));
}

}  // namespace zelk::group

#include "accounts/internal/group_db_internal.h"

#include "accounts/internal/db_tables.h"

#include <strings.h>

#include "core/internal/log.h"
#include "ylib_lock.h"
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
    constexpr uint32_t locks = YLIB_LOCK_PW | YLIB_LOCK_GR;
    if (YLIBCFileLock(locks | YLIB_LOCK_SH | YLIB_LOCK_NB, 5) != 0) {
        YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
        return -1;
    }
    int result = -1;
    if (PZELKGROUPDB db = ZELKGroupDBOpen()) {
        result = read(db);
        ZELKGroupDBClose(db);
    } else {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
    }
    if (YLIBCFileUnlock(locks) != 0) {
        YLIB_SET_ERR(YLIB_ERR_UNLOCK);
        return -1;
    }
    return result;
}

void MarkGroupDbForRebuild(PZELKGROUPDB pDb)
{
    if (pDb != nullptr)
        zelk::user::MarkTablesForRebuild(zelk::user::SlotsOf(pDb, kGroupTables));
}

}  // namespace zelk::group

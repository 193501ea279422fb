#include "accounts/internal/group_db_internal.h"

#include "accounts/internal/db_tables.h"

namespace zelk::group {

void MarkGroupDbForRebuild(PZELKGROUPDB pDb)
{
    if (pDb != nullptr)
        zelk::user::MarkTablesForRebuild(zelk::user::SlotsOf(pDb, kGroupTables));
}

}  // namespace zelk::group

/*
 * Closes the tables that are open and deletes the handle; null tables are skipped, so a partly
 * opened database can be closed too.
 */
#include "accounts/internal/group_db_internal.h"
#include "zelk_group.h"

extern "C" int ZELKGroupDBClose(PZELKGROUPDB pDb)
{
    if (pDb == nullptr)
        return 0;
    for (const auto &t : zelk::group::kGroupTables)
        if (pDb->*t.member != nullptr)
            YLIBCBdbClose(pDb->*t.member);
    delete pDb;
    return 0;
}

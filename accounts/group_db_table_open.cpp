/*
 * Opens one group table by passing the shared opener the group base name and mode 0644.
 */
#include "accounts/internal/db_table.h"
#include "zelk_group.h"

extern "C" int GROUPIDBTableOpen(PYLIBBDB *ppTable, const char *szBase, const char *szSuffix,
                                 int blDup)
{
    return zelk::user::OpenDbTable(ppTable, szBase, szSuffix, blDup, ZELK_GROUPDB_BASE, 0644);
}

#include <sys/stat.h>
#include <unistd.h>

#include "accounts/internal/group_db_internal.h"
#include "accounts/internal/live_db_open.h"
#include "zelk_group.h"

namespace {

// The dump makes the group file's temporary file first and renames it
// first, once both are whole: with it gone and the description's left, a
// dump was stopped between its renames, and the second rename finishes it.
void FinishStoppedGroupDump()
{
    struct stat st {};
    // Only a file a dump of this user made: never a planted link.
    if (lstat(zelk::group::kGroupTemp, &st) != 0 && lstat(zelk::group::kGroupDescTemp, &st) == 0 &&
        S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1)
        GROUPIRenameTempFiles();
}

}  // namespace

extern "C" PZELKGROUPDB ZELKGroupDBOpen(void)
{
    FinishStoppedGroupDump();
    return zelk::user::OpenLiveDb(ZELK_GROUPDB_BASE, "group", GROUPIDBTablesOpen,
                                  ZELKGroupDBCheckAndRebuild, ZELKGroupDBRebuild, ZELKGroupDBClose);
}

#include <cerrno>
#include <initializer_list>
#include <unistd.h>

#include "accounts/internal/group_db_internal.h"
#include "core/internal/log.h"
#include "zelk_group.h"

extern "C" int GROUPIRemoveTempFiles(void)
{
    int result = 0;
    // The group file's goes last: with it gone, the open takes a
    // description's left behind for a whole one of a dump stopped between
    // its renames.
    for (const char *path : {zelk::group::kGroupDescTemp, zelk::group::kGroupTemp}) {
        if (unlink(path) != 0 && errno != ENOENT) {
            YLOG_ERR("Remove [%s] failed! errno=%d/%m", path, errno);
            YLIB_SET_ERR(ZELK_ERR_REMOVE);
            result = -1;
        }
    }
    return result;
}

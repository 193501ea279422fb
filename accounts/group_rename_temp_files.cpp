#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "accounts/internal/group_db_internal.h"
#include "core/internal/atomic_file.h"
#include "core/internal/log.h"
#include "zelk_group.h"

extern "C" int GROUPIRenameTempFiles(void)
{
    const struct {
        const char *from;
        const char *to;
    } moves[] = {{zelk::group::kGroupTemp, ZELK_GROUP_FILE},
                 {zelk::group::kGroupDescTemp, ZELK_GROUP_DESC_FILE}};
    for (const auto &m : moves) {
        if (access(m.from, F_OK) != 0)
            continue;
        // The temporary file already carries the owner and mode the group
        // file must have: they were set before its first byte.
        // Each rename is synced before the next: a power cut keeps them in
        // their order.
        if (ylib::RenameIntoPlace(m.from, m.to) != 0) {
            YLOG_ERR("Rename [%s]->[%s] fail, errno=%d/%m", m.from, m.to, errno);
            YLIB_SET_ERR(YLIB_ERR_RENAME);
            return -1;
        }
    }
    return 0;
}

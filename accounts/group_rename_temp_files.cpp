#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "core/internal/log.h"
#include "zelk_group.h"

extern "C" int GROUPIRenameTempFiles(void)
{
    const struct {
        const char *from;
        const char *to;
    } moves[] = {{"/etc/group_tmp", ZELK_GROUP_FILE}, {"/etc/group_desc.tmp", ZELK_GROUP_DESC_FILE}};
    for (const auto &m : moves) {
        if (access(m.from, F_OK) != 0)
            continue;
        if (std::rename(m.from, m.to) != 0) {
            YLOG_ERR("Rename [%s]->[%s] fail, errno=%d/%m", m.from, m.to, errno);
            YLIB_SET_ERR(YLIB_ERR_RENAME);
            return -1;
        }
    }
    return 0;
}

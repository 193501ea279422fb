#include "zelk_raid.h"

#include <cstdio>
#include <glob.h>
#include <memory>

#include "core/internal/log.h"

extern "C" int ZELKRaidPathEnum(PYLIBSZLIST *ppPathList)
{
    if (ppPathList == nullptr || *ppPathList == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const char pattern[] = "/sys/block/md*";
    glob_t found {};
    const int rc = ::glob(pattern, 0, nullptr, &found);
    std::unique_ptr<glob_t, void (*)(glob_t *)> owner(&found, globfree);
    if (rc == GLOB_NOMATCH)
        return 0;
    if (rc != 0) {
        YLOG_DEBUG("failed to glob '%s', errno=%m", pattern);
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        return -1;
    }
    for (std::size_t i = 0; i < found.gl_pathc; ++i) {
        int md = -1;
        char rest = 0;
        if (std::sscanf(found.gl_pathv[i], "/sys/block/md%d%c", &md, &rest) != 1 || md < 0) {
            YLOG_DEBUG("Failed to parse raid path %s, errno=%m", found.gl_pathv[i]);
            continue;
        }
        char path[32];
        std::snprintf(path, sizeof path, "/dev/md%d", md);
        if (ZELKRaidIsDetected(path) == 1 && YLIBCSzListPush(ppPathList, path) < 0)
            return -1;
    }
    return 0;
}

/*
 * Collects the /dev/mdN paths of the arrays the kernel knows into the caller's list, which must
 * already be allocated.
 */
#include "zelk_raid.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/internal/log.h"
#include "storage/internal/raid_md.h"

extern "C" int ZELKRaidPathEnum(PYLIBSZLIST *ppPathList)
{
    if (ppPathList == nullptr || *ppPathList == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const char pattern[] = "/sys/block/md*";
    std::vector<std::string> found;
    if (ylib::raid::SysPathsMatching(pattern, found) != 0)
        return -1;
    for (const std::string &dir : found) {
        int md = -1;
        char rest = 0;
        // The extra %c catches trailing text: "md127" converts one item and passes, while "md0p1"
        // converts two and is skipped.
        if (std::sscanf(dir.c_str(), "/sys/block/md%d%c", &md, &rest) != 1 || md < 0) {
            YLOG_DEBUG("Failed to parse raid path %s, errno=%m", dir.c_str());
            continue;
        }
        char path[32];
        std::snprintf(path, sizeof path, "/dev/md%d", md);
        // A device that holds no array or can't be queried is left out; only a failed push ends
        // the search.
        if (ZELKRaidIsDetected(path) == 1 && YLIBCSzListPush(ppPathList, path) < 0)
            return -1;
    }
    return 0;
}

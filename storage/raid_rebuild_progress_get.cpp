/*
 * Adds up the rebuild progress of several arrays into one done and total pair. The outputs are
 * written only after every path has been read, so an error leaves them as they were.
 */
#include "zelk_raid.h"

#include <fcntl.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "storage/internal/raid_md.h"

extern "C" int ZELKRaidRebuildProgressGet(const YLIBSZLIST *pPathList, unsigned long long *pDone,
                                          unsigned long long *pTotal)
{
    if (pPathList == nullptr || pDone == nullptr || pTotal == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    unsigned long long done = 0, total = 0;
    for (int i = 0; i < pPathList->nItem; ++i) {
        const char *path = YLIBCSzListGet(pPathList, i);
        ylib::UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
        if (!fd.Valid()) {
            YLOG_ERR("Failed to open %s, errno=%m", path);
            YLIB_SET_ERR(YLIB_ERR_OPEN);
            return -1;
        }
        RAID_REBUILD rebuild {};
        if (ylib::raid::RaidRebuildStatusGet(fd.Get(), &rebuild) != 0) {
            YLOG_ERR("Failed to get rebuilding status for %s, errno=0X%X", path,
                     YLIBCErrorGetCode());
            return -1;
        }
        // A waiting array adds its total but no progress: one running at 30 of 100 and one waiting
        // with 100 give 30 of 200. Other states add nothing, so the result can be 0 of 0, which a
        // caller must check before dividing.
        if (rebuild.state == ZELK_RAID_REBUILD_RUNNING) {
            done += rebuild.done;
            total += rebuild.total;
        } else if (rebuild.state == ZELK_RAID_REBUILD_WAITING) {
            total += rebuild.total;
        }
    }
    *pDone = done;
    *pTotal = total;
    return 0;
}

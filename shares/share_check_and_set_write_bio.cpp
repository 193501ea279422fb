/*
 * Writes 0 to the md writebio attribute of the RAID 5 and RAID 6 arrays beneath a share. The
 * share's path gives its volume, the volume filters the space list, and each space brings its own
 * RAID list. The first failed write ends the work with -1.
 */
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "zelk_raid.h"
#include "zelk_share.h"
#include "zelk_space.h"

extern "C" int ShareCheckAndSetWriteBio(const char *szSharePath)
{
    char volume[64] = {};
    if (szSharePath == nullptr || ZELKShareVolPathGet(szSharePath, volume, sizeof volume) != 0) {
        YLOG_ERR("can't get volume path of share:[%s] ", szSharePath ? szSharePath : "");
        return -1;
    }
    SPACE_FILTER filter{};
    filter.szReference = volume;
    SPACE_INFO *head = nullptr;
    // An empty answer is a failure too: a volume that matches no space gives -1, not a quiet 0.
    if (ZELKSpaceInfoFilter(&filter, &head) <= 0 || head == nullptr) {
        YLOG_ERR("Failed to get space info of path[%s]", volume);
        ZELKSpaceInfoListFree(head);
        return -1;
    }
    int result = 0;
    for (const SPACE_INFO *space = head; space != nullptr && result == 0; space = space->next) {
        for (const RAID_INFO_LIST *item = space->pRaidList; item != nullptr; item = item->next) {
            const RAID_INFO *raid = item->pRaid;
            if (raid == nullptr || (raid->levelBit & (ZELK_RAID_LEVEL_5 | ZELK_RAID_LEVEL_6)) == 0)
                continue;
            // Written here rather than by a shell line: the same "0", with
            // no shell and no link followed under /sys.
            char path[96];
            // mdNum 2 gives /sys/block/md2/md/writebio.
            std::snprintf(path, sizeof path, "/sys/block/md%d/md/writebio", raid->mdNum);
            ylib::UniqueFd fd(open(path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
            if (!fd.Valid() || write(fd.Get(), "0\n", 2) != 2 || !fd.Close()) {
                YLOG_ERR("Failed to modify [%s]", path);
                result = -1;
                // This leaves only the inner loop; the result test in the outer one then stops the
                // walk, and the list is still freed. Arrays written before the failure keep their
                // 0.
                break;
            }
        }
    }
    ZELKSpaceInfoListFree(head);
    return result;
}

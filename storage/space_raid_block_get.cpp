#include "zelk_space.h"

#include "core/internal/log.h"

extern "C" int ZELKSpaceRaidBlockGet(const RAID_INFO *pRaid, ZELK_BLOCK *pBlock)
{
    if (pRaid == nullptr || pBlock == nullptr) {
        YLOG_ERR("Bad parameters");
        return -1;
    }
    // A member that cannot be read does not stop the search: the block is
    // on every member's disk.
    for (const RAID_DISK *member = pRaid->pMembers; member != nullptr; member = member->next) {
        if (ZELKSpaceDiskBlockGet(member->szDevPath, pBlock) == 1)
            return 1;
    }
    return 0;
}

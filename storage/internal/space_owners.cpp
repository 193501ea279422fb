/*
 * Duplicates an array record and hands the duplicate to a RAID list.
 */
#include "storage/internal/space_owners.h"

#include "core/internal/log.h"

namespace ylib::space {

bool RaidCopyPush(RAID_INFO_LIST **ppList, const RAID_INFO &raid)
{
    RaidPtr copy(ZELKRaidInfoDup(&raid));
    if (!copy) {
        YLOG_ERR("failed to dup RAID");
        return false;
    }
    if (ZELKRaidListPush(ppList, copy.get()) != 0) {
        YLOG_ERR("Failed to push RAID info [%s] into list, errno=%m", raid.szDevPath);
        return false;
    }
    // The list now owns the copy; freeing it here would leave the list a dangling entry.
    copy.release();
    return true;
}

} // namespace ylib::space

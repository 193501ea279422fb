#include "zelk_space.h"

#include <cstring>

#include "core/internal/log.h"
#include "storage/internal/space_owners.h"

namespace {

// The system and swap arrays are no spaces.
bool RaidIsSystemArray(const RAID_INFO &raid)
{
    return std::strcmp(raid.szDevPath, "/dev/md0") == 0 ||
           std::strcmp(raid.szDevPath, "/dev/md1") == 0;
}

} // namespace

extern "C" int SpaceRaidSpacesGet(SPACE_INFO **ppList, SPACE_META **ppMetas)
{
    if (ppList == nullptr || ppMetas == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    LVM_VG_SB_LIST *groupHead = nullptr;
    if (ZELKLvmVGSbEnum(&groupHead) < 0) {
        ZELKLvmVGSbListFree(groupHead);
        YLOG_ERR("Failed to enum LVM VG list");
        return -1;
    }
    const ylib::space::GroupListPtr groups(groupHead);
    RAID_INFO_LIST *arrayHead = nullptr;
    const int running = ZELKRaidInfoEnum(&arrayHead);
    const ylib::space::RaidListPtr arrays(arrayHead);
    // Without the list of arrays every space would vanish from the map.
    if (running < 0) {
        YLOG_ERR("Failed to enum RAID info");
        return -1;
    }
    if (running == 0)
        return 0;
    const ylib::space::BlockPtr block(ZELKSpaceBlockAlloc());
    if (!block) {
        YLOG_ERR("Failed to alloc space block");
        return -1;
    }
    int count = 0;
    for (RAID_INFO_LIST *node = arrays.get(); node != nullptr; node = node->next) {
        RAID_INFO *raid = node->pRaid;
        if (raid == nullptr || RaidIsSystemArray(*raid))
            continue;
        SPACE_INFO *space = nullptr;
        int got = 0;
        if (raid->pMembers != nullptr) {
            got = SpaceRaidSpaceGet(raid, groups.get(), block.get(), *ppList, &space);
            // A helper that did not end well: what the map would say of
            // this array is not known, and the old record is no answer.
            if (got == -2)
                return -1;
            if (got == 1 && SpaceMetaCollect(space, block.get(), ppMetas) != 0)
                YLOG_ERR("Failed to collect meta data of space '%s'", space->szPath);
        }
        // An array whose members, UUID or block cannot be read keeps what
        // the map knew of it rather than vanish with its volume.
        if (raid->pMembers == nullptr || got < 0)
            got = SpaceOldSpaceGet(raid, *ppList, &space);
        if (got != 1 || space == nullptr)
            continue;
        if (ZELKSpaceInfoPush(ppList, space) != 0) {
            YLOG_ERR("Failed to push map object");
            ZELKSpaceInfoListFree(space);
            continue;
        }
        ++count;
    }
    return count;
}

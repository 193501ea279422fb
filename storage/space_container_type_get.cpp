/*
 * Works out the container type of the disks under a space. A space on a plain disk partition is
 * answered at once; otherwise the member paths of its arrays go into a temporary list, which
 * ZELKSpaceDiskListContainerType classifies.
 */
#include "zelk_space.h"

#include "core/internal/log.h"
#include "core/internal/owned_containers.h"

extern "C" int SpaceContainerTypeGet(const SPACE_INFO *pSpace, int *pType)
{
    if (pSpace == nullptr || pType == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (pSpace->devKind == ZELK_SPACE_DEV_DISK) {
        *pType = 2; // a plain partition of an internal disk
        return 0;
    }
    ylib::SzListPtr members(YLIBCSzListAlloc(512));
    if (!members) {
        YLOG_ERR("Failed to alloc disk list");
        return -1;
    }
    for (const RAID_INFO_LIST *a = pSpace->pRaidList; a != nullptr; a = a->next) {
        // An entry without an array contributes no members and does not end the walk.
        for (const RAID_DISK *d = a->pRaid != nullptr ? a->pRaid->pMembers : nullptr; d != nullptr;
             d = d->next) {
            if (ylib::WithBlockAddress(members, [d](YLIBSZLIST **pp) {
                    return YLIBCSzListPush(pp, d->szDevPath);
                }) < 0) {
                YLOG_ERR("Failed to alloc disk list");
                return -1;
            }
        }
    }
    SPACE_DISK_CONTAINER container {};
    // A space with no member paths fails here, since the classifier rejects a list without
    // internal or expansion disks; *pType is then left alone.
    if (ZELKSpaceDiskListContainerType(members.get(), &container) != 0) {
        YLOG_DEBUG("Failed to alloc disk list");
        return -1;
    }
    *pType = container.type;
    return 0;
}

#include "zelk_space.h"

#include <cstring>

#include "core/internal/log.h"
#include "storage/internal/disk_io.h"
#include "storage/internal/space_owners.h"

namespace {

using ylib::space::SpaceListPtr;

// Enumerates one kind of space; false after logging a failure.
bool OldSpaceEnum(int typeMask, const char *what, SpaceListPtr &out)
{
    SPACE_INFO *head = nullptr;
    if (ZELKSpaceInfoEnum(typeMask, &head) < 0) {
        YLOG_ERR("failed to enum %s. [0x%04X %s:%d]", what, YLIBCErrorGetCode(),
                 YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return false;
    }
    out.reset(head);
    return true;
}

bool OldSpaceIsNew(SPACE_INFO *pList, const char *path)
{
    SPACE_FILTER byPath{};
    byPath.szPath = path;
    return ZELKSpaceInfoSearch(pList, &byPath, nullptr) == 0;
}

// The record taken out of its enumeration.
SPACE_INFO *OldSpaceTake(SpaceListPtr &from, SPACE_INFO *pSpace)
{
    SPACE_INFO *head = from.release();
    SPACE_INFO *taken = ZELKSpaceSplitFromList(&head, pSpace);
    from.reset(head);
    return taken;
}

} // namespace

extern "C" int SpaceOldSpaceGet(const RAID_INFO *pRaid, SPACE_INFO *pList, SPACE_INFO **ppOut)
{
    if (pRaid == nullptr || ppOut == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    *ppOut = nullptr;
    SpaceListPtr pools, volumes;
    if (!OldSpaceEnum(ZELK_SPACE_TYPE_POOL, "pool", pools) ||
        !OldSpaceEnum(ZELK_SPACE_TYPE_VOLUME | ZELK_SPACE_TYPE_ISCSI, "volume/Lun", volumes))
        return -1;
    SPACE_FILTER byArray{};
    byArray.szRaidPath = pRaid->szDevPath;
    SPACE_INFO *found = nullptr;
    if (ZELKSpaceInfoSearch(pools.get(), &byArray, &found) == 1) {
        if (!OldSpaceIsNew(pList, found->szPath))
            return 0;
        SPACE_INFO *pool = OldSpaceTake(pools, found);
        // The enumeration shows a pool by its path; the map keeps the mark.
        ylib::disk::FormatInto(pool->szReference, sizeof pool->szReference, "%s",
                               ZELK_SPACE_POOL_REFERENCE);
        *ppOut = pool;
        return 1;
    }
    if (ZELKSpaceInfoSearch(volumes.get(), &byArray, &found) != 1)
        return 0;
    // A volume of a pool comes back with its pool, never on its own.
    if (std::strcmp(found->szPath, found->szPoolPath) != 0 || !OldSpaceIsNew(pList, found->szPath))
        return 0;
    *ppOut = OldSpaceTake(volumes, found);
    return 1;
}

#include "zelk_space.h"

#include <cstring>
#include <memory>

#include "core/internal/log.h"
#include "storage/internal/disk_io.h"
#include "storage/internal/space_info_copy.h"
#include "storage/internal/vspace_layer.h"
#include "zelk_vspace.h"

namespace {

struct FilterListFree {
    void operator()(SPACE_INFO *p) const { ZELKSpaceInfoListFree(p); }
};
using FilterListPtr = std::unique_ptr<SPACE_INFO, FilterListFree>;

// Appends a record the list takes over; one it refuses is freed.
void FilterAppend(SPACE_INFO **ppHead, SPACE_INFO *pSpace)
{
    if (ZELKSpaceInfoPush(ppHead, pSpace) != 0)
        ZELKSpaceInfoListFree(pSpace);
}

// The end of a list this enumeration builds, kept so that each record is
// appended without a walk from the head: a thousand spaces would otherwise
// cost half a million steps. Every record comes new from a copy, so none
// can already be in the list.
class ListEnd {
public:
    explicit ListEnd(SPACE_INFO **ppHead) : end_(ppHead)
    {
        while (*end_ != nullptr)
            end_ = &(*end_)->next;
    }
    void Append(SPACE_INFO *pSpace)
    {
        pSpace->next = nullptr;
        *end_ = pSpace;
        end_ = &pSpace->next;
    }

private:
    SPACE_INFO **end_;
};

// One record per logical volume of a pool, ahead of the pool record; the
// records that pass share one copy of the pool's group.
void FilterExpandPool(const SPACE_INFO &mapPool, const SPACE_FILTER &filter, ListEnd &out)
{
    FilterListPtr pool(SpaceInfoDup(&mapPool, 0));
    if (!pool)
        return;
    if (pool->pVG == nullptr)
        return;
    LVM_VG_INFO *shared = nullptr;
    for (const LVM_LV_INFO *lv = pool->pVG->pLVs; lv != nullptr; lv = lv->next) {
        // The volumes stand on the pool's arrays, read once for all of them.
        RAID_INFO_LIST *arrays = nullptr;
        if (!ylib::space::RaidListCopy(pool->pRaidList, &arrays))
            continue;
        FilterListPtr space(ylib::space::SpaceInfoDupOnArrays(mapPool, 1, arrays));
        if (!space)
            continue;
        space->type = lv->type & 3;
        space->size = lv->size;
        if (!ylib::disk::FormatInto(space->szReference, sizeof space->szReference, "%s",
                                    lv->szReference) ||
            !ylib::disk::FormatInto(space->szPath, sizeof space->szPath, "%s", lv->szLVPath)) {
            YLOG_ERR("Logical volume '%s' of %s does not fit a space record", lv->szLVPath,
                     mapPool.szPath);
            continue;
        }
        // The group criteria see the group the record will carry.
        space->pVG = pool->pVG;
        const bool keep = SpaceFilterMatch(&filter, space.get()) == 1;
        space->pVG = nullptr;
        if (!keep)
            continue;
        if (shared == nullptr) {
            shared = SpaceVGInfoDup(pool->pVG);
            if (shared == nullptr) {
                YLOG_ERR("Failed to alloc for space '%s'(reference path: '%s'). errno=%m",
                         space->szPath, space->szReference);
                continue;
            }
        }
        ++shared->refCount;
        space->pVG = shared;
        out.Append(space.release());
    }
    if (SpaceFilterMatch(&filter, pool.get()) == 1)
        out.Append(pool.release());
}

// The map's spaces that pass the filter, pools expanded. 0; -1.
int FilterEnumFromMap(const SPACE_FILTER &filter, SPACE_INFO **ppOut)
{
    SPACE_INFO *parsed = nullptr;
    if (ZELKSpaceMapFileParse(ZELK_SPACE_MAP_FILE, &parsed) < 0) {
        ZELKSpaceInfoListFree(parsed);
        YLOG_ERR("failed to parse spaces of %s", ZELK_SPACE_MAP_FILE);
        return -1;
    }
    const FilterListPtr owned(parsed);
    ListEnd out(ppOut);
    for (const SPACE_INFO *map = parsed; map != nullptr; map = map->next) {
        switch (map->type) {
        case ZELK_SPACE_TYPE_VOLUME:
        case ZELK_SPACE_TYPE_ISCSI:
        case ZELK_SPACE_TYPE_SSD_CACHE:
        case ZELK_SPACE_TYPE_UNUSED: {
            FilterListPtr space(SpaceInfoDup(map, 0));
            if (space && SpaceFilterMatch(&filter, space.get()) == 1)
                out.Append(space.release());
            break;
        }
        case ZELK_SPACE_TYPE_POOL:
            FilterExpandPool(*map, filter, out);
            break;
        default:
            YLOG_ERR("bad space type: %s(%d) ", map->szPath, map->type);
            break;
        }
    }
    return 0;
}

bool BlSpaceIsSame(const SPACE_INFO &build, const SPACE_INFO &map)
{
    if (build.type == ZELK_SPACE_TYPE_VOLUME || build.type == ZELK_SPACE_TYPE_ISCSI)
        return std::strcmp(build.szReference, map.szReference) == 0;
    if (build.type == ZELK_SPACE_TYPE_POOL)
        return std::strcmp(build.szPath, map.szPath) == 0;
    return false;
}

void SpaceStatusCopy(const SPACE_INFO &build, SPACE_INFO &map)
{
    const int flags = map.status.flags;
    map.status = build.status;
    if (build.status.flags <= 0)
        map.status.flags = flags;
    map.builderPid = build.builderPid;
}

// The building records' states laid onto the map's; a new space that the
// map does not know yet moves to the end of the map list.
void SpaceInfoListMerge(SPACE_INFO **ppMap, SPACE_INFO **ppBuild)
{
    for (const SPACE_INFO *b = *ppBuild; b != nullptr; b = b->next) {
        for (SPACE_INFO *m = *ppMap; m != nullptr; m = m->next) {
            // A pool being extended marks the pool and all its volumes; an
            // empty path (a volume's job) names no pool.
            const bool poolOf = b->szPath[0] != '\0' && std::strcmp(b->szPath, m->szPoolPath) == 0;
            if ((m->type == ZELK_SPACE_TYPE_POOL && BlSpaceIsSame(*b, *m)) || poolOf)
                SpaceStatusCopy(*b, *m);
        }
    }
    for (const SPACE_INFO *b = *ppBuild; b != nullptr; b = b->next) {
        for (SPACE_INFO *m = *ppMap; m != nullptr; m = m->next) {
            if (m->type != ZELK_SPACE_TYPE_POOL && BlSpaceIsSame(*b, *m))
                SpaceStatusCopy(*b, *m);
        }
    }
    SPACE_INFO *b = *ppBuild;
    while (b != nullptr) {
        SPACE_INFO *next = b->next;
        const int task = b->status.buildTask;
        bool known = false;
        for (const SPACE_INFO *m = *ppMap; m != nullptr && !known; m = m->next)
            known = BlSpaceIsSame(*b, *m);
        if ((task == 1 || task == 2 || task == 14) && !known) {
            ZELKSpaceSplitFromList(ppBuild, b);
            FilterAppend(ppMap, b);
        }
        b = next;
    }
}

} // namespace

extern "C" int ZELKSpaceInfoFilter(const SPACE_FILTER *pFilter, SPACE_INFO **ppHead)
{
    if (pFilter == nullptr || ppHead == nullptr || *ppHead != nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // A layer device stands for the space under it, for this call only.
    SPACE_FILTER filter = *pFilter;
    char layerSpace[128] = {};
    if (filter.szPath != nullptr &&
        ZELKVirtualSpaceLayerSpacePathGet(filter.szPath, layerSpace, sizeof layerSpace) == 0)
        filter.szPath = layerSpace;

    // The state of a map space may still come from a building file: the
    // state criterion waits for the merge, or a space under repair would
    // be dropped before it is known to be building.
    SPACE_FILTER mapFilter = filter;
    mapFilter.pState = nullptr;
    SPACE_INFO *mapList = nullptr;
    if (FilterEnumFromMap(mapFilter, &mapList) != 0) {
        ZELKSpaceInfoListFree(mapList);
        YLOG_ERR("Failed to enum spaces from mapping file");
        return -1;
    }
    SPACE_INFO *buildList = nullptr;
    if (SpaceInfoEnumFromBuildFile(&buildList) != 0) {
        ZELKSpaceInfoListFree(buildList);
        ZELKSpaceInfoListFree(mapList);
        YLOG_ERR("Failed to enum spaces from building file");
        return -1;
    }
    SpaceInfoListMerge(&mapList, &buildList);
    ZELKSpaceInfoListFree(buildList);
    mapList = SpaceInfoListFilter(&filter, mapList);
    int count = 0;
    // The layer status file is looked for once for all the spaces: most
    // boards have none, and a list of volumes would look for it per volume.
    const bool layersThere =
        mapList != nullptr && ylib::vspace::OpenStatusFile(VSPACE_LAYER_STATUS_FILE).Valid();
    for (SPACE_INFO *space = mapList; space != nullptr; space = space->next) {
        ++count;
        if (ylib::vspace::SpaceLayerCheck(space, layersThere) != 0)
            YLOG_ERR("failed to check virtual space. [0x%04X %s:%d]", YLIBCErrorGetCode(),
                     YLIBCErrorGetFile(), YLIBCErrorGetLine());
    }
    *ppHead = mapList;
    return count;
}

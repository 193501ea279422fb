/*
 * Builds space records that own their data, so they can outlive the map record they came from.
 * RaidListCopy duplicates a list of arrays with their members, and SpaceInfoDupOnArrays puts a new
 * space record on such a list, then asks the system for the values that may have changed since the
 * map was written. Records under construction sit in owning pointers, which release them when a
 * step fails.
 */
#include "storage/internal/space_info_copy.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/internal/log.h"
#include "storage/internal/space_owners.h"

namespace ylib::space {
namespace {

// Appends through a pointer to the last next field, which keeps the members in order without
// walking the copy again. NULL means memory ran out.
RAID_INFO *RaidCopyInOrder(const RAID_INFO &raid)
{
    RaidPtr copy(static_cast<RAID_INFO *>(std::calloc(1, sizeof(RAID_INFO))));
    if (!copy)
        return nullptr;
    *copy = raid;
    // The assignment also copied the source's member pointer. It is cleared before the next
    // allocation can fail, or the owner would free members that belong to the source.
    copy->pMembers = nullptr;
    RAID_DISK **tail = &copy->pMembers;
    for (const RAID_DISK *d = raid.pMembers; d != nullptr; d = d->next) {
        auto *member = static_cast<RAID_DISK *>(std::calloc(1, sizeof(RAID_DISK)));
        if (member == nullptr)
            return nullptr;
        *member = *d;
        member->next = nullptr;
        *tail = member;
        tail = &member->next;
    }
    return copy.release();
}

} // namespace

// Entries without an array are dropped, so the copy may be shorter than the source. *ppOut is set
// only on success.
bool RaidListCopy(const RAID_INFO_LIST *pList, RAID_INFO_LIST **ppOut)
{
    RaidListPtr head;
    RAID_INFO_LIST **tail = nullptr;
    for (; pList != nullptr; pList = pList->next) {
        if (pList->pRaid == nullptr)
            continue;
        auto *node = static_cast<RAID_INFO_LIST *>(std::calloc(1, sizeof(RAID_INFO_LIST)));
        if (node == nullptr) {
            YLOG_ERR("Failed to alloc for RAID '%s'", pList->pRaid->szDevPath);
            return false;
        }
        if (tail == nullptr)
            head.reset(node);
        else
            *tail = node;
        // The node is linked before its array is copied, so a failed copy is released together
        // with the list.
        tail = &node->next;
        node->pRaid = RaidCopyInOrder(*pList->pRaid);
        if (node->pRaid == nullptr) {
            YLOG_ERR("Failed to alloc for RAID '%s'", pList->pRaid->szDevPath);
            return false;
        }
    }
    *ppOut = head.release();
    return true;
}

SPACE_INFO *SpaceInfoDupOnArrays(const SPACE_INFO &mapSpace, int blNoVG, RAID_INFO_LIST *pArrays)
{
    RaidListPtr arrays(pArrays);
    SpaceListPtr space(ZELKSpaceInfoAlloc());
    if (!space) {
        YLOG_ERR("Failed to alloc for space '%s'(reference path: '%s'). errno=%m",
                 mapSpace.szPath, mapSpace.szReference);
        return nullptr;
    }
    *space = mapSpace;
    // The copy owns nothing of the map record's.
    space->next = nullptr;
    space->pVG = nullptr;
    space->pRaidList = arrays.release();
    if (blNoVG == 0 && mapSpace.pVG != nullptr) {
        space->pVG = SpaceVGInfoDup(mapSpace.pVG);
        if (space->pVG == nullptr) {
            YLOG_ERR("Failed to alloc for space '%s'(reference path: '%s'). errno=%m",
                     mapSpace.szPath, mapSpace.szReference);
            return nullptr;
        }
    }
    // The pool marker in the reference gives way to the pool's own path. The precision stops the
    // read inside szPoolPath even if that field holds no NUL.
    if (std::strcmp(space->szReference, ZELK_SPACE_POOL_REFERENCE) == 0)
        std::snprintf(space->szReference, sizeof space->szReference, "%.*s",
                      static_cast<int>(sizeof space->szPoolPath - 1), space->szPoolPath);
    // Snapshot and top layer paths are not carried over from the map record.
    space->szSnapshotLayerPath[0] = '\0';
    space->szTopLayerPath[0] = '\0';
    // A device that cannot be asked keeps the size the map record had.
    SpaceSizeGet(&mapSpace, &space->size);
    // These three look at the new record, so they must come after its arrays and group are in
    // place. Their results are not checked, and a failure does not stop the copy.
    SpaceDeviceKindGet(space.get(), &space->devKind, &space->levelKind);
    SpaceStatusGet(space.get(), &space->status);
    SpaceContainerTypeGet(space.get(), &space->containerType);
    return space.release();
}

} // namespace ylib::space

/*
 * Fills a space record from the metadata block, the array that goes with it and, when there is
 * one, the listing of its volume group. The array is added first, then type and reference, then
 * the group with its volumes, and last the path. The pool path is made equal to the path, which is
 * what SpaceDeleteOne tests to tell a whole space from a volume in a pool. On failure the record
 * may be partly filled, and what is already linked stays in it.
 */
#include "zelk_space.h"

#include <cstring>

#include "core/internal/log.h"
#include "storage/internal/disk_io.h"
#include "storage/internal/space_owners.h"

namespace {

using ylib::disk::FormatInto;
using ylib::space::LogicalVolumePtr;

// The group's logical volumes, each named by what its name stands for. A
// volume whose name the pool does not know is left out; the pool stays.
bool FromBlockVolumesName(const LVM_VG_SB &group, const ZELK_BLOCK &block, LVM_LV_INFO **ppOut)
{
    // chain owns the volumes linked so far, so an early return leaves their clean-up to it; tail
    // merely marks where the next one is attached.
    LogicalVolumePtr chain;
    LVM_LV_INFO *tail = nullptr;
    for (const LVM_LV_INFO *listed = group.pLVs; listed != nullptr; listed = listed->next) {
        LogicalVolumePtr lv(LvmLVInfoAlloc());
        if (!lv) {
            YLOG_ERR("Failed to alloc LV info of '%s', errno=%m", listed->szLVPath);
            return false;
        }
        *lv = *listed;
        // The struct copy brings the listing's own link along; uncut, it would tie this copy to
        // the group's chain.
        lv->next = nullptr;
        // What the listing brought is no reference: a LUN the metadata does
        // not hold gets none rather than a leftover.
        lv->szReference[0] = '\0';
        lv->type = 0;
        const SPACE_POOL_LV_NAME_PARSE request{&block, listed, group.szVGPath};
        int type = 0;
        if (ZELKSpacePoolLVNameParse(&request, lv->szReference, sizeof lv->szReference, &type) !=
            0) {
            YLOG_ERR("logical volume '%s' of %s left out of the map", listed->szLVName,
                     group.szVGPath);
            // lv still owns the copy at this point, so skipping the volume also releases it.
            continue;
        }
        lv->type = type;
        // Ownership passes to chain or to the previous node. Attaching at the tail keeps the order
        // of the listing.
        LVM_LV_INFO *node = lv.release();
        if (tail == nullptr)
            chain.reset(node);
        else
            tail->next = node;
        tail = node;
    }
    *ppOut = chain.release();
    return true;
}

// The group the block names; its sizes and volumes when the tools list it.
bool FromBlockGroupFill(const LVM_VG_SB *pGroup, const ZELK_BLOCK &block, LVM_VG_INFO &vg)
{
    if (!FormatInto(vg.szVGPath, sizeof vg.szVGPath, "%s", block.szVGPath) ||
        !FormatInto(vg.szVGUUID, sizeof vg.szVGUUID, "%s", block.szVGUUID)) {
        YLOG_ERR("group '%s' of the block does not fit its record", block.szVGPath);
        return false;
    }
    vg.designedPVCount = block.designedPVCount;
    // Stays 0 when no listing was passed in and becomes 1 below once there is one. The group is
    // accepted either way, but without a listing it gets no name, sizes or volumes here.
    vg.status = 0;
    if (pGroup == nullptr)
        return true;
    // Copies as many bytes as the destination holds, so the listing's name field must be at least
    // that large.
    std::memcpy(vg.szVGName, pGroup->szVGName, sizeof vg.szVGName);
    vg.status = 1;
    vg.totalSize = pGroup->size;
    vg.freeSize = pGroup->free;
    vg.extentSize = pGroup->extentSize;
    return FromBlockVolumesName(*pGroup, block, &vg.pLVs);
}

} // namespace

extern "C" int SpaceFromBlock(const LVM_VG_SB *pGroup, const ZELK_BLOCK *pBlock,
                              const RAID_INFO *pRaid, SPACE_INFO *pSpace)
{
    if (pBlock == nullptr || pRaid == nullptr || pSpace == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (!ylib::space::RaidCopyPush(&pSpace->pRaidList, *pRaid))
        return -1;
    pSpace->type = pBlock->type;
    // A null result is the failure signal; the array added above remains in the record.
    if (SpaceReferenceText(pBlock->type, pBlock->szReference, pSpace->szReference,
                           sizeof pSpace->szReference) == nullptr)
        return -1;

    bool fits = true;
    if (pBlock->hasVG) {
        ylib::space::VolumeGroupPtr vg(ZELKLvmVGInfoAlloc());
        if (!vg) {
            YLOG_ERR("Failed to alloc LVM VG info, errno=%m");
            return -1;
        }
        // The group joins the space only after it is filled; until then vg owns it and releases it
        // on this return.
        if (!FromBlockGroupFill(pGroup, *pBlock, *vg))
            return -1;
        pSpace->pVG = vg.release();
        switch (pBlock->type) {
        case ZELK_SPACE_TYPE_VOLUME:
        case ZELK_SPACE_TYPE_ISCSI:
        case ZELK_SPACE_TYPE_SSD_CACHE:
        case ZELK_SPACE_TYPE_UNUSED:
            // With a group path of /dev/vg1 these types get /dev/vg1/lv, while a pool takes
            // /dev/vg1 itself.
            fits = FormatInto(pSpace->szPath, sizeof pSpace->szPath, "%s/lv", pBlock->szVGPath);
            break;
        case ZELK_SPACE_TYPE_POOL:
            fits = FormatInto(pSpace->szPath, sizeof pSpace->szPath, "%s", pBlock->szVGPath);
            break;
        default:
            // An unknown type is logged and gets an empty path, but fits stays true and the call
            // still returns 0.
            YLOG_ERR("unknown space type: %d", pBlock->type);
            pSpace->szPath[0] = '\0';
            break;
        }
    } else {
        // Without a volume group the space sits directly on the array, so the array's device is
        // its path.
        fits = FormatInto(pSpace->szPath, sizeof pSpace->szPath, "%s", pRaid->szDevPath);
    }
    if (!fits) {
        YLOG_ERR("path of group '%s' does not fit a space record", pBlock->szVGPath);
        return -1;
    }
    // A space the block describes is a space of its own.
    std::memcpy(pSpace->szPoolPath, pSpace->szPath, sizeof pSpace->szPoolPath);
    return 0;
}

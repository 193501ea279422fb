/*
 * Deletes the virtual layers standing on a space, as its type requires. Volumes, iSCSI and unused
 * spaces are handled directly, an SSD cache needs no work, and a pool is worked through one
 * logical volume of its group at a time.
 */
#include "core/internal/log.h"
#include "zelk_space.h"
#include "zelk_vspace.h"

namespace {

bool SpaceLayersDeleteAll(SPACE_INFO *space)
{
    if (ZELKVirtualSpaceDeleteAll(space, nullptr, 0) != 0) {
        YLOG_ERR("failed to delete virtual space on %s. [0x%04X %s:%d]", space->szPath,
                 YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
        return false;
    }
    return true;
}

} // namespace

extern "C" int SpaceLayersDelete(SPACE_INFO *pSpace)
{
    if (pSpace == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    switch (pSpace->type) {
    case ZELK_SPACE_TYPE_VOLUME:
    case ZELK_SPACE_TYPE_ISCSI:
    case ZELK_SPACE_TYPE_UNUSED:
        return SpaceLayersDeleteAll(pSpace) ? 0 : -1;
    case ZELK_SPACE_TYPE_SSD_CACHE:
        return 0;
    case ZELK_SPACE_TYPE_POOL:
        if (pSpace->pVG == nullptr) {
            YLOG_ERR("space %s has no VG", pSpace->szPath);
            return -1;
        }
        for (const LVM_LV_INFO *lv = pSpace->pVG->pLVs; lv != nullptr; lv = lv->next) {
            // Starts null for each volume, since ZELKSpaceInfoGet refuses a head that already
            // holds a list.
            SPACE_INFO *list = nullptr;
            const int found = ZELKSpaceInfoGet(lv->szLVPath, &list);
            const bool ok = found <= 0 || list == nullptr || SpaceLayersDeleteAll(list);
            // Freed before the result is tested, so both ways out release it.
            ZELKSpaceInfoListFree(list);
            // The first failure ends the walk; volumes earlier in the group have already been
            // handled and are not restored.
            if (!ok)
                return -1;
        }
        return 0;
    default:
        YLOG_ERR("unknown space type : %d of space %s", pSpace->type, pSpace->szPath);
        return -1;
    }
}

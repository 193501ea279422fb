/*
 * Picks the identifier that stands for a space and returns it as a heap string for the caller to
 * free. Depending on the type and device kind this is the device path, the UUID of the first
 * array, that of the logical volume or that of the group. NULL means there is none.
 */
#include <cstdlib>
#include <cstring>

#include "core/internal/log.h"
#include "zelk_space.h"

extern "C" char *ZELKSpaceUUIDGet(const SPACE_INFO *pSpace)
{
    if (pSpace == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    switch (pSpace->type) {
    case ZELK_SPACE_TYPE_VOLUME:
    case ZELK_SPACE_TYPE_ISCSI:
    case ZELK_SPACE_TYPE_SSD_CACHE:
    case ZELK_SPACE_TYPE_UNUSED:
        if (pSpace->devKind == ZELK_SPACE_DEV_DISK)
            return ::strdup(pSpace->szPath);
        // A space with the same path as its pool goes by its first array; other paths, and the
        // VG_PART5 kind, are looked up as logical volumes.
        if (pSpace->devKind != ZELK_SPACE_DEV_VG_PART5 &&
            std::strcmp(pSpace->szPath, pSpace->szPoolPath) == 0) {
            const RAID_INFO *first =
                pSpace->pRaidList != nullptr ? pSpace->pRaidList->pRaid : nullptr;
            // An empty UUID would key every such space alike.
            if (first == nullptr || first->szUUID[0] == '\0')
                return nullptr;
            // Bounded by the field's size, so a UUID that fills it without a NUL is not read past
            // its end.
            return strndup(first->szUUID, sizeof first->szUUID);
        } else {
            char uuid[256] = {};
            if (ZELKLvmLVUUIDGet(pSpace->szPath, uuid, sizeof uuid) != 0 || uuid[0] == '\0')
                return nullptr;
            return ::strdup(uuid);
        }
    case ZELK_SPACE_TYPE_POOL:
        if (pSpace->pVG == nullptr || pSpace->pVG->szVGUUID[0] == '\0')
            return nullptr;
        return strndup(pSpace->pVG->szVGUUID, sizeof pSpace->pVG->szVGUUID);
    default:
        YLOG_ERR("Unknown space type: [%s]/[%d]", pSpace->szPath, pSpace->type);
        return nullptr;
    }
}

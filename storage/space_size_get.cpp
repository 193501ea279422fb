/*
 * Reports the size of a space: the total of its volume group where it has one, otherwise the size
 * of its device, except that a pool never asks the device. A type outside the five handled ones
 * fails and leaves *pSize alone.
 */
#include "zelk_space.h"

#include "core/internal/log.h"

extern "C" int SpaceSizeGet(const SPACE_INFO *pSpace, unsigned long long *pSize)
{
    if (pSpace == nullptr || pSize == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    switch (pSpace->type) {
    case ZELK_SPACE_TYPE_VOLUME:
    case ZELK_SPACE_TYPE_ISCSI:
    case ZELK_SPACE_TYPE_SSD_CACHE:
    case ZELK_SPACE_TYPE_UNUSED:
        // With no group to ask, the device's answer and its result code are passed on.
        if (pSpace->pVG == nullptr)
            return ZELKSpaceDeviceSizeGet(pSpace->szPath, pSize);
        *pSize = pSpace->pVG->totalSize;
        return 0;
    case ZELK_SPACE_TYPE_POOL:
        // A pool is as large as its group; without one it holds nothing.
        *pSize = pSpace->pVG != nullptr ? pSpace->pVG->totalSize : 0;
        return 0;
    default:
        YLOG_ERR("bad space type: %d", pSpace->type);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
}

#include "zelk_space.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/internal/log.h"

namespace {

struct DupSpaceFree {
    void operator()(SPACE_INFO *p) const { ZELKSpaceInfoListFree(p); }
};

} // namespace

extern "C" SPACE_INFO *SpaceInfoDup(const SPACE_INFO *pMapSpace, int blNoVG)
{
    if (pMapSpace == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    std::unique_ptr<SPACE_INFO, DupSpaceFree> space(ZELKSpaceInfoAlloc());
    if (!space) {
        YLOG_ERR("Failed to alloc for space '%s'(reference path: '%s'). errno=%m",
                 pMapSpace->szPath, pMapSpace->szReference);
        return nullptr;
    }
    *space = *pMapSpace;
    // The copy owns nothing of the map record's.
    space->next = nullptr;
    space->pVG = nullptr;
    space->pRaidList = SpaceRaidListRefresh(pMapSpace->pRaidList);
    if (blNoVG == 0 && pMapSpace->pVG != nullptr) {
        space->pVG = SpaceVGInfoDup(pMapSpace->pVG);
        if (space->pVG == nullptr) {
            YLOG_ERR("Failed to alloc for space '%s'(reference path: '%s'). errno=%m",
                     pMapSpace->szPath, pMapSpace->szReference);
            return nullptr;
        }
    }
    if (std::strcmp(space->szReference, ZELK_SPACE_POOL_REFERENCE) == 0)
        std::snprintf(space->szReference, sizeof space->szReference, "%.*s",
                      static_cast<int>(sizeof space->szPoolPath - 1), space->szPoolPath);
    space->szSnapshotLayerPath[0] = '\0';
    space->szTopLayerPath[0] = '\0';
    // A device that cannot be asked keeps the size the map record had.
    SpaceSizeGet(pMapSpace, &space->size);
    SpaceDeviceKindGet(space.get(), &space->devKind, &space->levelKind);
    SpaceStatusGet(space.get(), &space->status);
    SpaceContainerTypeGet(space.get(), &space->containerType);
    return space.release();
}

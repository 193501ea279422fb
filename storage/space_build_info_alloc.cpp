/*
 * Builds a zero-filled build record that owns two string lists, or returns null with nothing left
 * allocated.
 */
#include "zelk_space.h"

#include <cstdlib>

#include "core/internal/log.h"

extern "C" SPACE_BUILD_INFO *SpaceBuildInfoAlloc(void)
{
    auto *info = static_cast<SPACE_BUILD_INFO *>(std::calloc(1, sizeof(SPACE_BUILD_INFO)));
    if (info == nullptr) {
        YLOG_DEBUG("Failed to alloc space building object, errno=%m");
        return nullptr;
    }
    info->pBuildingDevices = YLIBCSzListAlloc(64);
    info->pDisks = YLIBCSzListAlloc(64);
    // One check covers both lists, so on failure either pointer, or both, may be null when it
    // reaches YLIBCSzListFree.
    if (info->pBuildingDevices == nullptr || info->pDisks == nullptr) {
        YLOG_DEBUG("Failed to alloc space building device, errno=0x%X", YLIBCErrorGetCode());
        YLIBCSzListFree(info->pBuildingDevices);
        YLIBCSzListFree(info->pDisks);
        std::free(info);
        return nullptr;
    }
    return info;
}

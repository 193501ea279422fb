/*
 * Finds the space info of the SSD behind a flashcache. A request that names the cached space, by
 * path or by reference, is first resolved to its flashcache layer, and the status of that layer
 * gives the SSD's path. A request with only an SSD path skips those steps, and both ways end in
 * the same search by path.
 */
#include <string>

#include "core/internal/log.h"
#include "storage/internal/flashcache_lib.h"
#include "zelk_space.h"
#include "zelk_vspace.h"

extern "C" int ZELKSpaceSSDCacheInfoGet(const SPACE_SSD_CACHE_REQUEST *pRequest,
                                        SPACE_INFO **ppList)
{
    // One of the three strings is enough; the SSD path is used only when the other two are absent.
    if (pRequest == nullptr || ppList == nullptr ||
        (pRequest->szSpacePath == nullptr && pRequest->szReference == nullptr &&
         pRequest->szSSDCachePath == nullptr)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        YLOG_ERR("bad parameters");
        return -1;
    }
    ylib::vspace::FlashCacheLib lib;
    // Built on lib, so it has to be declared after it: destruction runs in reverse order.
    ylib::vspace::FlashCacheStat stat(lib);
    std::string ssdPath;
    if (pRequest->szSpacePath != nullptr || pRequest->szReference != nullptr) {
        char layer[VSPACE_PATH_SIZE] = {};
        VSPACE_PATH_CRITERIA criteria{pRequest->szReference, pRequest->szSpacePath};
        if (ZELKVirtualSpaceLayerPathGet(VSPACE_TYPE_FCACHE, &criteria, layer, sizeof layer) != 0) {
            YLOG_ERR("failed to get layer path of [%s] or [%s][0x%04X %s:%d]",
                     pRequest->szSpacePath != nullptr ? pRequest->szSpacePath : "",
                     pRequest->szReference != nullptr ? pRequest->szReference : "",
                     YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
            return -1;
        }
        const int rc = stat.Get(layer);
        if (rc < 0 || stat.Stat() == nullptr || stat.Stat()->szSSDSpacePath == nullptr) {
            YLOG_ERR("failed to get status of flashcache [%s][0x%04X %s:%d]", layer,
                     YLIBCErrorGetCode(), YLIBCErrorGetFile(), YLIBCErrorGetLine());
            return -1;
        }
        // Copied into a string of our own, which the filter below points into.
        ssdPath = stat.Stat()->szSSDSpacePath;
    } else {
        ssdPath = pRequest->szSSDCachePath;
    }
    SPACE_FILTER filter{};
    filter.szPath = ssdPath.c_str();
    const int found = ZELKSpaceInfoFilter(&filter, ppList);
    // No match is a failure here, not an empty result, and the caller then gets a NULL list.
    if (found <= 0) {
        YLOG_ERR("failed to get SSD space [%s] of flashcache, ret=%d", ssdPath.c_str(), found);
        ZELKSpaceInfoListFree(*ppList);
        *ppList = nullptr;
        return -1;
    }
    return 0;
}

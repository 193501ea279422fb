/*
 * Chooses the volume for a service. A hit from ZELKServiceDataSearch wins; otherwise the first
 * volume that fits the service's rule and passes ZELKServiceVolumeAllowed is taken.
 */
#include "zelk_service.h"

#include <new>

#include "core/internal/log.h"
#include "shares/internal/service_place.h"
#include "zelk_share.h"

int ZELKServiceNewVolumeDecide(const struct _ZELKVOLINFOLIST *pList, const ZELKSERVICEINFO *psInfo,
                               char *szVolume, int cbVolume)
{
    namespace svc = zelk::share::service;
    if (psInfo == nullptr || szVolume == nullptr || cbVolume <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const int searched = ZELKServiceDataSearch(pList, psInfo, szVolume, cbVolume);
    // Any other answer, a failure included, goes on to the walk over the volumes.
    if (searched == 1)
        return 1;
    try {
        const svc::VolumeRule rule = svc::RuleOf(*psInfo);
        const svc::VolumeList volumes(pList, rule.kinds);
        for (const ZELKVOLINFOLIST *vol = volumes.head(); vol != nullptr; vol = vol->pNext) {
            if (svc::Takes(rule, *vol) && ZELKServiceVolumeAllowed(vol) == 1)
                return svc::CopyOut(vol->szMountPath, szVolume, cbVolume) ? 1 : -1;
        }
    } catch (const std::bad_alloc &) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    YLIB_SET_ERR(ZELK_ERR_SHARE_VOL_INFO);
    // With no volume chosen the search's own answer is returned, so a caller still sees whether
    // the search itself failed.
    return searched;
}

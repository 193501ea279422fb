/*
 * Decides whether a volume may hold a service. A volume with neither the internal nor the external
 * type bit passes at once, and so does any volume when "supportraidcross" is on. The others pass
 * only if the first space found for their mount path has the internal-disks container type.
 */
#include "zelk_service.h"

#include "core/internal/error_keep.h"
#include "core/internal/log.h"
#include "ylib_info.h"
#include "ylib_volume.h"
#include "zelk_mount_vol.h"
#include "zelk_space.h"

namespace {

// Spaces of internal disks only; other containers reach expansion units.
constexpr int kInternalDisksOnly = 2;

// Frees the list on each return below, whatever the filter answered.
struct SpaceListFree {
    SPACE_INFO *head = nullptr;
    ~SpaceListFree() { ZELKSpaceInfoListFree(head); }
};

}  // namespace

int ZELKServiceVolumeAllowed(const struct _ZELKVOLINFOLIST *pVol)
{
    if (pVol == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return 0;
    }
    if ((pVol->type & (ZELK_VOLUME_INTERNAL | ZELK_VOLUME_EXTERNAL)) == 0)
        return 1;
    {
        ylib::ErrorStateKeeper keep; // an absent key is "no"
        if (YLIBCINFOIsDefaultYes("supportraidcross") == 1)
            return 1;
    }
    SPACE_FILTER filter{};
    filter.szReference = pVol->szMountPath;
    SpaceListFree spaces;
    // A failed lookup and an empty result both mean "not allowed".
    if (ZELKSpaceInfoFilter(&filter, &spaces.head) <= 0 || spaces.head == nullptr) {
        YLOG_DEBUG("Failed to get space %s info", pVol->szMountPath);
        return 0;
    }
    if (spaces.head->containerType != kInternalDisksOnly) {
        YLOG_DEBUG("Space container type is %d", spaces.head->containerType);
        return 0;
    }
    return 1;
}

/*
 * Adds one logical volume to the list of a volume group. Only the last part of the given device
 * path is used; the volume's path and mapper device are built from the group's own path and name.
 */
#include "zelk_space.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/internal/log.h"

namespace {
struct MapLVRelease {
    void operator()(LVM_LV_INFO *lv) const { LvmLVInfoListFree(lv); }
};
}  // namespace

extern "C" int SpaceMapLVAdd(int type, const char *szReference, const char *szDevPath,
                             LVM_VG_INFO *pVG)
{
    if (szReference == nullptr || szDevPath == nullptr) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The group comes from the devices element, so the map must list that ahead of the reference.
    if (pVG == nullptr) {
        YLOG_ERR("<reference> SHOULD not be in front of <devices>");
        return -1;
    }
    std::unique_ptr<LVM_LV_INFO, MapLVRelease> lv(LvmLVInfoAlloc());
    if (!lv) {
        YLOG_ERR("Failed to alloc lv info");
        return -1;
    }
    lv->type = type;
    std::snprintf(lv->szReference, sizeof lv->szReference, "%s", szReference);
    const char *slash = std::strrchr(szDevPath, '/');
    if (slash == nullptr) {
        YLOG_ERR("not lv path: %s", szDevPath);
        return -1;
    }
    // For a group "vg1" at "/dev/vg1", the path "/dev/vg1/lv_1" gives the name "lv_1", the path
    // "/dev/vg1/lv_1" and the mapper device "/dev/mapper/vg1-lv_1".
    const int name = std::snprintf(lv->szLVName, sizeof lv->szLVName, "%s", slash + 1);
    const int path =
        std::snprintf(lv->szLVPath, sizeof lv->szLVPath, "%s/%s", pVG->szVGPath, lv->szLVName);
    const int mapper = std::snprintf(lv->szMapperDev, sizeof lv->szMapperDev,
                                     "/dev/mapper/%s-%s", pVG->szVGName, lv->szLVName);
    // snprintf returns the length it needed, so a result equal to the size already means a cut
    // text.
    if (name >= static_cast<int>(sizeof lv->szLVName) ||
        path >= static_cast<int>(sizeof lv->szLVPath) ||
        mapper >= static_cast<int>(sizeof lv->szMapperDev)) {
        YLOG_ERR("not lv path: %s", szDevPath);
        return -1;
    }
    LvmLVInfoListAppend(&pVG->pLVs, lv.release());
    return 0;
}

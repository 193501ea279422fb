/*
 * Removes one logical volume, given its group's path and its name, by running lvremove.
 */
#include "zelk_lvm.h"

#include <string>

#include "core/internal/log.h"
#include "storage/internal/tool_run.h"

extern "C" int ZELKLvmLVRemove(const char *szVGPath, const char *szLVName)
{
    LVM_PATH_INFO info {};
    // The path must name a group alone: /dev/vg1 passes, while /dev/vg1/volume_1 is refused
    // because the parse yields an LV name.
    if (szVGPath == nullptr || szLVName == nullptr || ZELKLvmPathParse(szVGPath, &info) != 0 ||
        info.szLVName[0] != '\0' || !ylib::tool::IsVolumeName(szLVName)) {
        YLOG_ERR("Bad parameters");
        return -1;
    }
    const std::string lv = std::string(info.szVGPath) + "/" + szLVName;
    // With -f lvremove does not stop to ask for confirmation.
    if (ylib::tool::Run({ZELK_LVM_LVREMOVE, "-f", lv}) != 0) {
        YLOG_ERR("Failed to lvremove %s/%s", szVGPath, szLVName);
        return -1;
    }
    return 0;
}

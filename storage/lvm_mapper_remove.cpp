/*
 * Removes the device-mapper nodes of one volume group by matching the names in /dev/mapper and
 * running dmsetup for each.
 */
#include "zelk_lvm.h"

#include <dirent.h>
#include <memory>
#include <string>

#include "core/internal/log.h"
#include "storage/internal/tool_run.h"

extern "C" int LvmMapperRemove(const char *szVGPath)
{
    LVM_PATH_INFO info {};
    if (szVGPath == nullptr || ZELKLvmPathParse(szVGPath, &info) != 0) {
        YLOG_ERR("Failed to parse '%s'", szVGPath != nullptr ? szVGPath : "");
        return -1;
    }
    const char mapper[] = "/dev/mapper";
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(mapper), ::closedir);
    if (!dir) {
        YLOG_ERR("Failed to opendir %s, errno=%m", mapper);
        return -1;
    }
    // The hyphen ends the group name, so vg1 does not also match the nodes of vg10.
    const std::string prefix = std::string(info.szVGName) + "-";
    while (const dirent *e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || !ylib::tool::IsVolumeName(name))
            continue;
        // The result is not checked: a node that will not go does not keep the others from being
        // tried, and the function still returns 0.
        ylib::tool::Run({ZELK_DMSETUP, "remove", name});
    }
    return 0;
}

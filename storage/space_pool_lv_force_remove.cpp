#include <string>

#include "core/internal/log.h"
#include "storage/internal/lvm_group_path.h"
#include "storage/internal/tool_run.h"
#include "zelk_space.h"

extern "C" void SpacePoolLVForceRemove(const char *szPoolPath, const char *szLVName)
{
    // "/dev/vgN" and a plain name only: the node removed is always
    // "/dev/vgN/<name>", never the group's folder or anything outside it.
    if (!ylib::lvm::IsGroupPath(szPoolPath) || szLVName == nullptr ||
        !ylib::tool::IsVolumeName(szLVName)) {
        YLOG_ERR("Bad parameters");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return;
    }
    const std::string pool = szPoolPath;
    ylib::tool::Run({"/bin/rm", "-rf", pool + "/" + szLVName});
    ylib::tool::Run({ZELK_DMSETUP, "remove", "/dev/mapper/" + pool.substr(5) + "-" + szLVName});
}

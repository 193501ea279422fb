/*
 * Calls LvmMapperRemove for a group path and then deletes the path recursively.
 */
#include "zelk_lvm.h"

#include "core/internal/log.h"
#include "storage/internal/lvm_group_path.h"
#include "storage/internal/tool_run.h"

extern "C" int LvmRemoveDev(const char *szVGPath)
{
    // This must precede the rm -rf, so that a rejected path never reaches it.
    if (!ylib::lvm::IsGroupPath(szVGPath))
        return -1;
    LvmMapperRemove(szVGPath);
    if (ylib::tool::Run({ZELK_RM, "-rf", szVGPath}) != 0) {
        YLOG_ERR("Failed to rm -rf '%s'", szVGPath);
        return -1;
    }
    return 0;
}

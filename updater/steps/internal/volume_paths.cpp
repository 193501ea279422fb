/*
 * Collects the writable volume mount points as strings that outlive the library's list.
 */
#include "updater/steps/internal/volume_paths.h"

#include <cerrno>

#include "updater/steps/internal/step_log.h"
#include "ylib_fs.h"
#include "ylib_list.h"

namespace updt::steps {

bool VolumePaths(std::vector<std::string> &paths)
{
    paths.clear();
    PYLIBSZLIST list = YLIBCSzListAlloc(1024);
    if (list == nullptr) return false;
    const FS_PATH_ENUM_FILTER filter{"/volume", ZELK_FS_ENUM_RW};
    // The list goes in by address, so the loop and the free below use whatever pointer the call
    // leaves there. On failure paths stays empty, having been cleared first.
    const bool ok = ZELKFSPathEnum(&filter, &list) >= 0;
    if (!ok) {
        STEP_LOG("Failed to enumerate file system path, errno=%d \n", errno);
    } else {
        for (int i = 0; i < list->nItem; ++i) paths.emplace_back(YLIBCSzListGet(list, i));
    }
    YLIBCSzListFree(list);
    return ok;
}

}  // namespace updt::steps

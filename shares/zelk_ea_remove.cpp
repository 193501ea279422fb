/*
 * Removes the side data belonging to a path and tells the indexes. The volume type decides what
 * goes: on an AppleDouble volume the "._" companion and then the side folder, elsewhere the side
 * folder and the side files. The indexes are told even when a removal failed.
 */
#include "zelk_ea.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/internal/log.h"
#include "shares/internal/ea_follow.h"
#include "shares/internal/ea_side.h"
#include "ylib_fs.h"
#include "zelk_index.h"

namespace {

// The type of the volume the removed path was on: that of its folder.
int RemovedPathType(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    if (slash != nullptr) {
        // The folder is used because the path itself may be gone: "/volume1/a" asks about
        // "/volume1", and "/a" about "/".
        const std::string folder = slash == path ? std::string("/") : std::string(path, slash);
        return ZELKGetFSType(folder.c_str(), 1);
    }
    if (zelk::ea::PathExists(path))
        return ZELKGetFSType(path, 1);
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
        YLOG_ERR("Fail to getcwd. %m");
        return -1;
    }
    return ZELKGetFSType(cwd, 1);
}

// Null options notify both indexes; otherwise a flag must be exactly 1.
void Notify(const char *path, const ZELKEAINDEXOPT *opt)
{
    if (opt == nullptr || opt->blMediaIndex == 1)
        EAMediaIndexNotify(path, nullptr, ZELK_EA_MEDIA_DEL_DIR);
    if (opt == nullptr || opt->blFileIndex == 1)
        zelk::ea::FileIndexRequest(path, nullptr, ZELK_FINDEX_DEL_DIR);
}

} // namespace

extern "C" int ZELKEARemove(const char *szPath, int type, const ZELKEAINDEXOPT *pOpt)
{
    if (szPath == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (type == -1)
        type = RemovedPathType(szPath);
    if (type < 0) {
        YLIB_SET_ERR(YLIB_ERR_COMMAND);
        return -1;
    }
    int result = 0;
    if (zelk::ea::IsAppleDoubleType(type)) {
        char companion[4096];
        bool gone = false;
        if (EAADPath(szPath, companion, sizeof companion) == 0) {
            if (zelk::ea::UnlinkGone(companion)) {
                gone = true;
            } else {
                YLIB_SET_ERR(ZELK_EA_ERR_REMOVE);
                result = -1;
            }
        }
        // The side folder goes only once the companion is gone.
        if (gone)
            (void)EARemoveSide(0, szPath);
        Notify(szPath, pOpt);
        return result;
    }
    // Both removals run before their results are joined, so a failing first one does not skip the
    // second.
    const int folder = EARemoveSide(0, szPath);
    const int files = EARemoveSide(1, szPath);
    result = folder != 0 || files != 0 ? -1 : 0;
    Notify(szPath, pOpt);
    (void)EASetArchiveBit(szPath);
    return result;
}

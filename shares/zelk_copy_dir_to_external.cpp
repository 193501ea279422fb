/*
 * Moves or copies a folder in two stages: ZELKCopyDirToTmp stages the data and ZELKMoveDirFromTmp
 * puts it in place. Repeating a move that was cut off near its end succeeds without copying again.
 */
#include "zelk_share.h"

#include <new>
#include <string>

#include "core/internal/log.h"
#include "shares/internal/share_move_areas.h"
#include "shares/volume_path.h"

namespace {

namespace move = zelk::share::move;

// A move cut off after the data was put in place: the old folder is gone,
// the new one there and nothing staged.
bool AlreadyMoved(const char *szOld, const char *szNew, int blKeepOld)
{
    move::Area area;
    // With blKeepOld set the old folder is meant to stay, so its absence proves nothing. Null and
    // path form are checked before the file system is looked at.
    return blKeepOld == 0 && szOld != nullptr && szNew != nullptr &&
           zelk::share::IsNormalVolumePath(szOld) && zelk::share::IsNormalVolumePath(szNew) &&
           !move::Exists(szOld) && move::IsFolder(szNew) && move::ParentArea(szNew, area) &&
           !move::AreaExists(area);
}

}  // namespace

extern "C" int ZELKCopyDirToExternal(const char *szOld, const char *szNew, int blKeepOld,
                                     const ZELKCOPYOPT *pOpt)
{
    try {
        // This comes before staging, since a finished move has no old folder left to copy from.
        if (AlreadyMoved(szOld, szNew, blKeepOld))
            return 0;
        if (ZELKCopyDirToTmp(szOld, szNew, pOpt) != 0) {
            YLOG_ERR("Failed to Copy share's data to @tmp: oldpath = %s , newpath = %s, "
                     "errno=0x%X\n",
                     szOld != nullptr ? szOld : "", szNew != nullptr ? szNew : "",
                     YLIBCErrorGetCode());
            return -1;
        }
        if (ZELKMoveDirFromTmp(szOld, szNew, blKeepOld) != 0) {
            YLOG_ERR("Failed to move share's data from @tmp: oldpath = %s , newpath = %s, "
                     "errno=0x%X\n",
                     szOld, szNew, YLIBCErrorGetCode());
            return -1;
        }
        return 0;
    } catch (const std::bad_alloc &) {
        // Caught here so that no exception leaves a function with C linkage.
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
}

/*
 * First step of a share move: checks the paths, finds the copy area for the target's volume and
 * copies the source there.
 */
#include "zelk_share.h"

#include <new>
#include <string>

#include "core/internal/log.h"
#include "shares/internal/share_move_areas.h"

extern "C" int ShareMoveCopyToTmp(const char *szSource, const char *szTarget,
                                  ZELKCOPYOPT *pProgress)
{
    namespace move = zelk::share::move;
    if (!move::CheckPaths(szSource, szTarget))
        return -1;
    try {
        move::Area area;
        if (!move::VolumeArea(szTarget, area) || !move::CheckVolumeWritable(szTarget))
            return -1;
        // Comes after the checks, so a refused move leaves the caller's progress record untouched.
        move::PrepareProgress(pProgress);
        return move::CopyIntoArea(szSource, area, pProgress);
    } catch (const std::bad_alloc &) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
}

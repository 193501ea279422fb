#include "zelk_share.h"

#include <new>
#include <string>

#include "core/internal/log.h"
#include "shares/internal/share_move_areas.h"

extern "C" int ZELKCopyDirToTmp(const char *szOld, const char *szNew, const ZELKCOPYOPT *pOpt)
{
    namespace move = zelk::share::move;
    if (!move::CheckPaths(szOld, szNew))
        return -1;
    try {
        move::Area area;
        if (!move::ParentArea(szNew, area))
            return -1;
        // Only this move's own staged copy is made afresh: "@tmp" also
        // holds other moves and shares moved aside for removal.
        return move::CopyIntoArea(szOld, area, pOpt);
    } catch (const std::bad_alloc &) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
}

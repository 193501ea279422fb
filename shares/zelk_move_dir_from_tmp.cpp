#include "zelk_share.h"

#include <new>
#include <string>

#include "core/internal/log.h"
#include "shares/internal/share_move_areas.h"

extern "C" int ZELKMoveDirFromTmp(const char *szOld, const char *szNew, int blKeepOld)
{
    namespace move = zelk::share::move;
    if (!move::CheckPaths(szOld, szNew))
        return -1;
    try {
        move::Area area;
        if (!move::ParentArea(szNew, area))
            return -1;
        // The no-replace move, never "mv -f": that one moves the copy into
        // a folder that appeared at the new path meanwhile.
        if (move::PutInPlace(area, szNew, nullptr) != 0) {
            YLOG_ERR("Failed to change share to other volume:%s, szDestPath:%s, zelkerr=[0x%04X]",
                     area.tree().c_str(), szNew, YLIBCErrorGetCode());
            return -1;
        }
        (void)move::ChmodFolder(szNew, 0777);
        if (blKeepOld == 0 && std::string(szOld) != szNew && !move::RemoveAside(szOld))
            YLOG_ERR("Failed to remove the dir which path =%s and type = [0]", szOld);
        return 0;
    } catch (const std::bad_alloc &) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
}

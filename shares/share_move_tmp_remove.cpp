/*
 * Removes the temporary area that belongs to the volume of a move target. The target only serves
 * to find the area and is not itself removed.
 */
#include "zelk_share.h"

#include <new>
#include <string>

#include "core/internal/log.h"
#include "shares/internal/share_move_areas.h"
#include "shares/volume_path.h"

extern "C" int ShareMoveTmpRemove(const char *szTarget)
{
    namespace move = zelk::share::move;
    if (szTarget == nullptr) {
        YLOG_ERR("Parameters error.");
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (!zelk::share::IsNormalVolumePath(szTarget)) {
        YLOG_ERR("Bad parameters: %s", szTarget);
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    try {
        move::Area area;
        if (!move::VolumeArea(szTarget, area))
            return -1;
        const std::string path = area.path();
        // SHAREIRemoveDir also returns 1 when no directory is there, so an area already gone
        // counts as success and only a negative result is a failure.
        if (SHAREIRemoveDir(path.c_str(), 0) < 0) {
            YLOG_ERR("Failed to remove the dir which path =%s and type = [0]", path.c_str());
            return -1;
        }
        return 0;
    } catch (const std::bad_alloc &) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
}

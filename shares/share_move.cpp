#include "zelk_share.h"

#include <new>
#include <string>
#include <string_view>

#include "core/internal/log.h"
#include "shares/internal/share_move_areas.h"
#include "shares/volume_path.h"

namespace {

namespace move = zelk::share::move;

// A move cut off after its put-in-place (or its caller's record of it):
// the source is gone, the target is there and no copy area is left.
bool AlreadyMoved(const char *szSource, const char *szTarget)
{
    move::Area area;
    return szSource != nullptr && szTarget != nullptr &&
           zelk::share::IsNormalVolumePath(szSource) &&
           zelk::share::IsNormalVolumePath(szTarget) && !move::Exists(szSource) &&
           move::IsFolder(szTarget) && move::VolumeArea(szTarget, area) && !move::AreaExists(area);
}

int MoveAll(const char *szSource, const char *szTarget, ZELKCOPYOPT *pProgress)
{
    if (AlreadyMoved(szSource, szTarget)) {
        YLOG_DEBUG("%s already moved to %s", szSource, szTarget);
        // Cut off while the old data was removed: its copy set aside goes.
        return move::RemoveLeftAsides(szSource) ? 0 : -1;
    }
    if (ShareMoveCopyToTmp(szSource, szTarget, pProgress) != 0) {
        YLOG_ERR("Failed to Copy share's data to @tmp: oldpath = %s , newpath = %s, errno=0x%X\n",
                 szSource, szTarget, YLIBCErrorGetCode());
        return -1;
    }
    if (ShareMoveFromTmp(szSource, szTarget) != 0) {
        YLOG_ERR("Failed to move share's data from @tmp: oldpath = %s , newpath = %s, "
                 "errno=0x%X\n",
                 szSource, szTarget, YLIBCErrorGetCode());
        // Over its own source the put-in-place may have removed the only
        // other copy: the one in the area stays for a retry.
        if (std::string_view(szSource) != szTarget)
            (void)ShareMoveTmpRemove(szTarget);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int ShareMove(const char *szSource, const char *szTarget, int step,
                         ZELKCOPYOPT *pProgress)
{
    try {
        switch (step) {
        case ZELK_SHARE_MOVE_COPY_TO_TMP:
            return ShareMoveCopyToTmp(szSource, szTarget, pProgress);
        case ZELK_SHARE_MOVE_FROM_TMP:
            return ShareMoveFromTmp(szSource, szTarget);
        case ZELK_SHARE_MOVE_ALL:
            return MoveAll(szSource, szTarget, pProgress);
        case ZELK_SHARE_MOVE_TMP_REMOVE:
            return ShareMoveTmpRemove(szTarget);
        case ZELK_SHARE_MOVE_INTO_ENCRYPTED:
            return ShareMoveIntoEncrypted(szSource, szTarget, pProgress);
        default:
            return -1;
        }
    } catch (const std::bad_alloc &) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
}

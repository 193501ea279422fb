#include "zelk_share.h"

#include <new>
#include <string>

#include "core/internal/log.h"
#include "shares/internal/share_move_areas.h"

extern "C" int ShareMoveIntoEncrypted(const char *szSource, const char *szTarget,
                                      ZELKCOPYOPT *pProgress)
{
    namespace move = zelk::share::move;
    if (!move::CheckPaths(szSource, szTarget))
        return -1;
    try {
        if (!move::CheckVolumeWritable(szTarget))
            return -1;
        move::PrepareProgress(pProgress);
        if (move::CopyTree(szSource, szTarget, pProgress) != 0) {
            YLOG_ERR("Failed to copy share to other volume:%s, szDestPath:%s, zelkerr=[0x%04X]",
                     szSource, szTarget, YLIBCErrorGetCode());
            YLIB_SET_ERR(ZELK_ERR_SHARE_COPY);
            return -1;
        }
        // Plain data left beside the encrypted folder would stay readable:
        // a source that cannot be moved aside fails the move, and the
        // encryption asked again finishes from it.
        if (!move::RemoveAside(szSource)) {
            if (YLIBCErrorGetCode() == 0)
                YLIB_SET_ERR(YLIB_ERR_RENAME);
            return -1;
        }
        return 0;
    } catch (const std::bad_alloc &) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
}

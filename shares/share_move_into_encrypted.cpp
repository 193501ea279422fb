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
        (void)move::RemoveAside(szSource);
        return 0;
    } catch (const std::bad_alloc &) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
}

#include "zelk_space.h"

#include "core/internal/log.h"
#include "ylib_lock.h"

namespace {
// Exclusive, without blocking, retried until the time limit.
constexpr uint32_t kSpaceMapLock = YLIB_LOCK_SPACE | YLIB_LOCK_EX | YLIB_LOCK_NB;
constexpr int kSpaceMapLockSeconds = 50;
}  // namespace

extern "C" int SpaceMapFilesWrite(const SPACE_INFO *pSpaces, const SPACE_META *pMetas)
{
    if (YLIBCFileLock(kSpaceMapLock, kSpaceMapLockSeconds) != 0) {
        YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
        YLOG_ERR("Cannot lock for volume/iSCSI description file. errno=[%X]",
                 static_cast<unsigned>(YLIBCErrorGetCode()));
        return -1;
    }
    int rc = -1;
    // The history copy follows the map it copies, and the meta file only
    // a map that stands complete with its copy. A meta file not written
    // fails the rebuild too: its readers would find the descriptions of
    // the map before, or none; the rebuild run again writes it.
    if (SpaceMapFileWrite(pSpaces) == 0 && SpaceHistoryFileWrite(pSpaces) == 0) {
        rc = 0;
        if (SpaceMetaDump2File(pMetas) != 0) {
            YLOG_ERR("Failed to dump space meta data");
            if (YLIBCErrorGetCode() == 0)
                YLIB_SET_ERR(YLIB_ERR_WRITE);
            rc = -1;
        }
    }
    if (YLIBCFileUnlock(YLIB_LOCK_SPACE) != 0)
        YLOG_ERR("Failed to unlock for volume/iSCSI description file. errno=[%X]",
                 static_cast<unsigned>(YLIBCErrorGetCode()));
    return rc;
}

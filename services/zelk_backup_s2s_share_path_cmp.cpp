/*
 * Compares the storage paths of two shares, 0 meaning that they are the same.
 */
#include <cstring>

#include "core/internal/log.h"
#include "services/internal/s2s.h"
#include "zelk_backup.h"

extern "C" int ZELKBackupS2SSharePathCmp(const ZELKSHARE *pOld, const ZELKSHARE *pNew)
{
    if (pOld == nullptr || pNew == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // A share whose storage path cannot be determined ends in the error answer.
    const auto oldPath = zelk::services::s2s::StoragePath(*pOld);
    if (!oldPath) return -1;
    const auto newPath = zelk::services::s2s::StoragePath(*pNew);
    if (!newPath) return -1;
    // -1 is the error answer: paths that differ always give another value.
    const int cmp = std::strcmp(oldPath->c_str(), newPath->c_str());
    // "/a" against "/b" gives -2, the other way round 1.
    return cmp < 0 ? -2 : cmp > 0 ? 1 : 0;
}

/*
 * Tells whether the volume that holds a share's index database has at least ZELK_FINDEX_MIN_FREE
 * bytes free: 1 for yes, 0 for no, -1 when the path, the volume or its figures cannot be had.
 */
#include <cstdint>
#include <sys/statvfs.h>

#include "core/internal/log.h"
#include "shares/internal/findex_paths.h"
#include "zelk_index.h"
#include "zelk_share.h"

extern "C" int ZELKFIndexIsSpaceEnough(const char *szSharePath)
{
    if (szSharePath == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const auto db = zelk::findex::SideFileOfPath(szSharePath, ZELK_FINDEX_DB_NAME);
    if (!db)
        return -1;
    char szVol[4096];
    if (ZELKShareVolPathGet(db->c_str(), szVol, sizeof szVol) != 0) {
        YLIB_SET_ERR(ZELK_ERR_FINDEX_VOL);
        return -1;
    }
    struct statvfs st {};
    if (::statvfs(szVol, &st) != 0) {
        YLOG_ERR("statfs(%s) fail %m", szVol);
        return -1;
    }
    // f_bavail counts blocks open to unprivileged users, in units of f_frsize: 1000 blocks of 4096
    // give 4096000 bytes. The cast comes first so that the product is formed in 64 bits.
    const uint64_t freeBytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    return freeBytes >= ZELK_FINDEX_MIN_FREE ? 1 : 0;
}

/*
 * Formats the key of a sync-time record, and pairs a file's present status with its stored time.
 */
#include "core/internal/bdb_file_sync.h"

#include <cstdio>
#include <cstring>

#include "core/internal/log.h"
#include "ylib_bdb.h"

namespace ylib::bdb {

size_t file_sync_key(const char *szFileName, char (&key)[256])
{
    static_assert(sizeof key == YLIB_BDB_KEY_FILE_SYNC_MAX);
    const int n = std::snprintf(key, sizeof key, YLIB_BDB_KEY_FILE_SYNC_TIME, szFileName);
    // snprintf returns the uncut length: a 239-character path gives 16 + 239 = 255 and fits, 240
    // gives 256 and is refused.
    if (n < 0 || static_cast<size_t>(n) >= sizeof key) {
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return 0;
    }
    return static_cast<size_t>(n) + 1;
}

int file_and_sync_time(PYLIBBDB pDb, const char *szFileName, struct stat &st, time_t &stored)
{
    if (stat(szFileName, &st) != 0) {
        YLIB_SET_ERR(YLIB_ERR_STAT);
        return -1;
    }
    // st is already filled here, even when 1 is returned.
    return YLIBCBdbFileSyncTimeGet(pDb, szFileName, &stored) != 0 ? 1 : 0;
}

}  // namespace ylib::bdb

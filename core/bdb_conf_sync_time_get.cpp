/*
 * Fetches the sync time record as raw bytes through YLIBCBdbGet. The old *ppData is freed only
 * after a successful read, so it must be null or heap memory on entry.
 */
#include <cstdlib>

#include "core/internal/log.h"
#include "ylib_bdb.h"

extern "C" int YLIBCBdbConfSyncTimeGet(PYLIBBDB pDb, void **ppData)
{
    if (pDb == nullptr || ppData == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    void *data = nullptr;
    size_t cb = 0;
    if (YLIBCBdbGet(pDb, YLIB_BDB_KEY_SYNC_TIME, YLIB_BDB_KEY_SYNC_TIME_LEN, &data, &cb) != 0)
        return -1;
    std::free(*ppData);
    *ppData = data;
    return 0;
}

/*
 * Stores the time cut to 32 bits, the same cut YLIBCBdbIsNeedToRebuild makes on its argument
 * before comparing.
 */
#include "core/internal/bdb_io.h"
#include "core/internal/log.h"

extern "C" int YLIBCBdbConfSyncTimeSet(PYLIBBDB pDb, time_t t)
{
    if (pDb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return ylib::bdb::meta_int_set(pDb, YLIB_BDB_KEY_SYNC_TIME, YLIB_BDB_KEY_SYNC_TIME_LEN,
                                   static_cast<int32_t>(t));
}

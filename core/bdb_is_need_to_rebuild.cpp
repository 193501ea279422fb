/*
 * Compares for difference, not age: with 100 stored, both 99 and 101 give 1, and only 100 gives 0.
 * A failed read gives -1.
 */
#include "core/internal/bdb_io.h"
#include "core/internal/log.h"

extern "C" int YLIBCBdbIsNeedToRebuild(PYLIBBDB pDb, time_t t)
{
    if (pDb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    int32_t stored = 0;
    if (ylib::bdb::meta_int_get(pDb, YLIB_BDB_KEY_SYNC_TIME, YLIB_BDB_KEY_SYNC_TIME_LEN,
                                &stored) != 0)
        return -1;
    return stored != static_cast<int32_t>(t) ? 1 : 0;
}

/*
 * The stored number is itself the return value, with -1 for a null handle or a read that fails.
 */
#include "core/internal/bdb_io.h"
#include "core/internal/log.h"

extern "C" int YLIBCBdbDeprecatedGet(PYLIBBDB pDb)
{
    if (pDb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    int32_t value = 0;
    if (ylib::bdb::meta_int_get(pDb, YLIB_BDB_KEY_DEPRECATED, YLIB_BDB_KEY_DEPRECATED_LEN,
                                &value) != 0)
        return -1;
    return value;
}

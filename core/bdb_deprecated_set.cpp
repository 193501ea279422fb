/*
 * Keeps the number as a meta record, which YLIBCBdbDeprecatedGet hands back as its return value.
 */
#include "core/internal/bdb_io.h"
#include "core/internal/log.h"

extern "C" int YLIBCBdbDeprecatedSet(PYLIBBDB pDb, int value)
{
    if (pDb == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return ylib::bdb::meta_int_set(pDb, YLIB_BDB_KEY_DEPRECATED, YLIB_BDB_KEY_DEPRECATED_LEN,
                                   value);
}

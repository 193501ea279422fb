/*
 * Looks up the expire-time record of a table and returns the library's result unchanged, with the
 * data left in ppData.
 */
#include "core/internal/log.h"
#include "zelk_wins.h"

extern "C" int WINIBdbExpireTimeGet(PYLIBBDB pTable, void **ppData)
{
    if (pTable == nullptr || ppData == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    size_t cb = 0;
    return YLIBCBdbGet(pTable, ZELK_BDB_KEY_EXPIRE_TIME, ZELK_BDB_KEY_EXPIRE_TIME_LEN, ppData, &cb);
}

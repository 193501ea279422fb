/*
 * Looks up a list's record by name and unpacks it into a new block, which the caller frees.
 */
#include "core/internal/list_db_key.h"
#include "core/internal/log.h"
#include "ylib_bdb.h"

extern "C" PYLIBSZLIST YLIBCListDBGet1(PYLIBBDB pDb, const char *szName, int blPrefix)
{
    if (pDb == nullptr || szName == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    const auto key = ylib::listdb::key_of(szName, blPrefix != 0);
    if (!key)
        return nullptr;
    void *data = nullptr;
    size_t cb = 0;
    if (YLIBCBdbGet(pDb, key->c_str(), key->size() + 1, &data, &cb) != 0)
        return nullptr;
    PYLIBSZLIST list = YLIBCListDBUnpack(data, cb);
    // Unpacking copies the record, so its buffer can go whether or not that succeeded.
    YLIBCBdbFree(data);
    return list;
}

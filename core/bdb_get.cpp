/*
 * Looks up one key and gives the caller a copy of its value, since the library's own pointer may
 * not outlast the next call on the database.
 */
#include "core/internal/bdb_io.h"
#include "core/internal/log.h"

extern "C" int YLIBCBdbGet(PYLIBBDB pDb, const void *pKey, size_t cbKey, void **ppData,
                           size_t *pcbData)
{
    if (pDb == nullptr || pDb->db == nullptr || pKey == nullptr || cbKey == 0 ||
        ppData == nullptr || pcbData == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    db185_dbt key{const_cast<void *>(pKey), cbKey};
    db185_dbt value{};
    if (ylib::bdb::check(pDb->db->get(pDb->db, &key, &value, 0), ylib::bdb::Op::Get, "get",
                         YLIB_ERR_NOT_FOUND, __FILE_NAME__, __LINE__) != 0)
        return -1;
    // The size comes from the file, so it is checked before that many bytes are copied.
    if (!ylib::bdb::SizeBelievable(pDb, value.size))
        return -1;
    return ylib::bdb::copy_value_out(value, ppData, pcbData);
}

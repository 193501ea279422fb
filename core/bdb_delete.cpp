/*
 * Removes every record under the key, duplicates included; YLIBCBdbDeleteValue takes out a single
 * value.
 */
#include "core/internal/bdb_io.h"
#include "core/internal/log.h"

extern "C" int YLIBCBdbDelete(PYLIBBDB pDb, const void *pKey, size_t cbKey)
{
    if (pDb == nullptr || pDb->db == nullptr || pKey == nullptr || cbKey == 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    db185_dbt key{const_cast<void *>(pKey), cbKey};
    // Set before the outcome is known, so YLIBCBdbClose sees a change even when del fails.
    ylib::bdb::HandleOf(pDb).changed = true;
    return ylib::bdb::check(pDb->db->del(pDb->db, &key, 0), ylib::bdb::Op::Del, "del",
                            YLIB_ERR_NOT_FOUND, __FILE_NAME__, __LINE__);
}

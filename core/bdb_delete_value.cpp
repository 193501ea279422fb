#include <cstdlib>
#include <cstring>

#include "core/internal/bdb_io.h"
#include "core/internal/log.h"

namespace {

bool same_bytes(const db185_dbt &dbt, const void *p, size_t cb)
{
    return dbt.size == cb && (cb == 0 || std::memcmp(dbt.data, p, cb) == 0);
}

}  // namespace

// A key with duplicates (the uid record two users share) loses only the
// value asked for: the cursor is placed on the key's first value and steps
// through its values until one unscrambles to the wanted bytes, which is
// then removed where the cursor stands.
extern "C" int YLIBCBdbDeleteValue(PYLIBBDB pDb, const void *pKey, size_t cbKey,
                                   const void *pData, size_t cbData)
{
    if (pDb == nullptr || pDb->db == nullptr || pKey == nullptr || cbKey == 0 ||
        (pData == nullptr && cbData != 0)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    db185_dbt key{const_cast<void *>(pKey), cbKey};
    db185_dbt value{};
    int r = pDb->db->seq(pDb->db, &key, &value, DB185_R_CURSOR);
    void *plain = nullptr;
    size_t cbPlain = 0;
    // The keys are in order, so the walk ends at the first other key.
    while (r == 0 && same_bytes(key, pKey, cbKey)) {
        if (ylib::bdb::copy_value_out(value, &plain, &cbPlain) != 0)
            return -1;  // nothing held: the copy released the buffer
        if (cbPlain == cbData && (cbData == 0 || std::memcmp(plain, pData, cbData) == 0)) {
            std::free(plain);
            ylib::bdb::HandleOf(pDb).changed = true;
            return ylib::bdb::check(pDb->db->del(pDb->db, &key, DB185_R_CURSOR),
                                    ylib::bdb::Op::Del, "del", YLIB_ERR_NOT_FOUND,
                                    __FILE_NAME__, __LINE__);
        }
        r = pDb->db->seq(pDb->db, &key, &value, DB185_R_NEXT);
    }
    std::free(plain);
    if (r < 0)
        ylib::bdb::fail(ylib::bdb::Op::Get, "seq", __FILE_NAME__, __LINE__);
    else
        YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
    return -1;
}

/*
 * Stores one key and value through the handle's Berkeley DB 1.85 style interface, the key as given
 * and the value scrambled. The value is scrambled into a private block first, so a failure there
 * leaves the database untouched.
 */
#include <cstdint>
#include <memory>
#include <new>

#include "core/internal/bdb_io.h"
#include "core/internal/bdb_scramble.h"
#include "core/internal/log.h"

extern "C" int YLIBCBdbSet(PYLIBBDB pDb, const void *pKey, size_t cbKey, const void *pData,
                           size_t cbData)
{
    if (pDb == nullptr || pDb->db == nullptr || pKey == nullptr || cbKey == 0 ||
        pData == nullptr || cbData == 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // Without the block the value cannot be stored at all: never unscrambled.
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[cbData]());
    if (!block) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return -1;
    }
    void *scrambled = block.get();
    size_t cb = cbData;
    if (ylib::bdb::scramble_into(pData, cbData, &scrambled, &cb) != 0)
        return -1;

    db185_dbt key{const_cast<void *>(pKey), cbKey};
    // Set before the first database call: the delete may already have altered the file when the
    // put fails.
    ylib::bdb::HandleOf(pDb).changed = true;
    // A meta record is replaced, never doubled, even where keys may repeat.
    if (ylib::bdb::is_meta(pKey, cbKey) && pDb->db->del(pDb->db, &key, 0) < 0) {
        ylib::bdb::fail(ylib::bdb::Op::Del, "del", __FILE_NAME__, __LINE__);
        return -1;
    }
    const db185_dbt value{scrambled, cbData};
    if (pDb->db->put(pDb->db, &key, &value, 0) != 0) {
        ylib::bdb::fail(ylib::bdb::Op::Put, "put", __FILE_NAME__, __LINE__);
        return -1;
    }
    ylib::bdb::Handle &h = ylib::bdb::HandleOf(pDb);
    // Reached only after a successful put, so failed stores are not counted.
    h.puts += 1;
    h.bytesPut += cbKey + cbData;
    return 0;
}

/*
 * Reads the record that the handle's cursorType selects and gives the caller copies of its key and
 * value. cursor_seq makes the move, checks the result and, on request, steps past meta records;
 * copying starts only once it has succeeded. The code here changes cursorType only when it skips a
 * meta record, so a caller that began with FIRST sets NEXT itself to go on.
 */
#include "core/internal/bdb_io.h"
#include "core/internal/log.h"

namespace {

unsigned int seq_flag(int type)
{
    switch (type) {
    case YLIB_BDB_CURSOR_KEY: return DB185_R_CURSOR;
    case YLIB_BDB_CURSOR_FIRST: return DB185_R_FIRST;
    case YLIB_BDB_CURSOR_LAST: return DB185_R_LAST;
    case YLIB_BDB_CURSOR_PREV: return DB185_R_PREV;
    default: return DB185_R_NEXT;
    }
}

// After a skipped meta record the walk goes on in its direction.
int move_after_skip(int type)
{
    // Repeating FIRST, LAST or KEY would land on the same meta record again without end, so LAST
    // turns into PREV, and FIRST or KEY into NEXT.
    return type == YLIB_BDB_CURSOR_LAST || type == YLIB_BDB_CURSOR_PREV ? YLIB_BDB_CURSOR_PREV
                                                                         : YLIB_BDB_CURSOR_NEXT;
}

}  // namespace

namespace ylib::bdb {

int cursor_seq(PYLIBBDB pDb, int blSkipMeta, void *pAtKey, size_t cbAtKey, db185_dbt &key,
               db185_dbt &value)
{
    for (;;) {
        key = {};
        value = {};
        if (pDb->cursorType == YLIB_BDB_CURSOR_KEY) {
            if (pAtKey == nullptr || cbAtKey == 0) {
                YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
                return -1;
            }
            // The tree answers with the first key not below this one, so the caller has to compare
            // the key it gets back.
            key.data = pAtKey;
            key.size = cbAtKey;
        }
        // A positioned move starts a new walk and a new count; steps made after a skip are NEXT or
        // PREV and add to the same count.
        if (pDb->cursorType != YLIB_BDB_CURSOR_NEXT && pDb->cursorType != YLIB_BDB_CURSOR_PREV)
            HandleOf(pDb).walkSteps = 0;
        const int r = pDb->db->seq(pDb->db, &key, &value, seq_flag(pDb->cursorType));
        if (check(r, Op::Get, "seq", YLIB_ERR_DB_END, __FILE_NAME__, __LINE__) != 0)
            return -1;
        // Both sizes are checked before is_meta or the copies read that many bytes.
        if (!CountWalkStep(pDb) || !SizeBelievable(pDb, key.size) ||
            !SizeBelievable(pDb, value.size))
            return -1;
        if (blSkipMeta == 1 && is_meta(key.data, key.size)) {
            pDb->cursorType = move_after_skip(pDb->cursorType);
            continue;
        }
        return 0;
    }
}

}  // namespace ylib::bdb

extern "C" int YLIBCBdbCursorGet(PYLIBBDB pDb, int blSkipMeta, void **ppKey, size_t *pcbKey,
                                 void **ppData, size_t *pcbData)
{
    if (pDb == nullptr || pDb->db == nullptr || ppKey == nullptr || pcbKey == nullptr ||
        ppData == nullptr || pcbData == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    db185_dbt key{};
    db185_dbt value{};
    if (ylib::bdb::cursor_seq(pDb, blSkipMeta, *ppKey, *pcbKey, key, value) != 0)
        return -1;
    if (ylib::bdb::copy_key_out(key, ppKey, pcbKey) != 0 ||
        ylib::bdb::copy_value_out(value, ppData, pcbData) != 0)
        return -1;
    return 0;
}

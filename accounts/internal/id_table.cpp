/*
 * Keeps track of the last id handed out and finds the next free one in an id table. The current id
 * is a raw int32 record stored in the same table as the ids, under a key of its own.
 * BuildCurrentId creates it from a marker in the source file, GetCurrentId and StoreCurrentId read
 * and replace it, and FindFreeId starts its search behind it. HighestId is the fallback when there
 * is no usable current id. The table's cursor is shared state, so the functions that move it set
 * it back to NEXT.
 */
#include "accounts/internal/id_table.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "accounts/internal/user_db_internal.h"
#include "core/internal/log.h"

namespace zelk::user {

// Reads the last key in the table's order and parses it as an id; a last key that is no id gives
// YLIB_ERR_BAD_FORMAT.
int HighestId(PYLIBBDB pIds, uint32_t *pOut)
{
    if (YLIBCBdbCursorSetType(pIds, YLIB_BDB_CURSOR_LAST) != 0) {
        YLIB_SET_ERR(YLIB_ERR_GENERIC);
        return -1;
    }
    void *key = nullptr;
    size_t cbKey = 0;
    void *value = nullptr;
    size_t cbValue = 0;
    const int r = YLIBCBdbCursorGet(pIds, 1, &key, &cbKey, &value, &cbValue);
    // Later walks of the table start from a plain cursor again.
    YLIBCBdbCursorSetType(pIds, YLIB_BDB_CURSOR_NEXT);
    std::string text;
    // The key's text is copied before its memory is freed, and strnlen keeps the copy within
    // cbKey.
    if (r == 0)
        text.assign(static_cast<const char *>(key), strnlen(static_cast<const char *>(key), cbKey));
    YLIBCBdbFree(key);
    YLIBCBdbFree(value);
    if (r != 0) {
        YLIB_SET_ERR(YLIB_ERR_DB_GET);
        return -1;
    }
    if (!ParseId(text.c_str(), pOut)) {
        YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return -1;
    }
    return 0;
}

// Adds the record without deleting one, so the table must not hold a current id yet; duplicates
// are allowed there.
int BuildCurrentId(PYLIBBDB pIds, const char *szPath, const IndexLine &index)
{
    LineFile in(szPath);
    if (!in.Open()) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    const std::string marker = std::string("#$") + index.tag + "$";
    long number = -1;
    std::string line;
    while (in.Next(line)) {
        // The marker must begin at the line's first "#"; text in front of it does no harm.
        const size_t hash = line.find('#');
        if (hash == std::string::npos || line.compare(hash, marker.size(), marker) != 0)
            continue;
        const char *digits = line.c_str() + hash + marker.size();
        char *end = nullptr;
        errno = 0;
        number = std::strtol(digits, &end, 10);
        // A complete marker, digits closed by "$", ends the search. For a tag "T", "#$T$1500$"
        // gives 1500.
        if (end != digits && *end == '$')
            break;
    }
    int32_t current = 0;
    // With a range of 1000 to 2000, a marker of 1500 is used, while 2500 falls back to the highest
    // id in the table.
    if (number >= index.low && number <= index.high) {
        current = static_cast<int32_t>(number);
    } else {
        uint32_t high = 0;
        if (HighestId(pIds, &high) != 0)
            return -1;
        current = static_cast<int32_t>(high);
    }
    if (YLIBCBdbSet(pIds, index.currentKey, index.cbCurrentKey, &current, sizeof current) != 0) {
        YLIB_SET_ERR(YLIB_ERR_DB_PUT);
        return -1;
    }
    return 0;
}

std::optional<int32_t> GetCurrentId(PYLIBBDB pIds, const char *currentKey, size_t cbCurrentKey)
{
    void *data = nullptr;
    size_t cb = 0;
    std::optional<int32_t> out;
    if (YLIBCBdbGet(pIds, currentKey, cbCurrentKey, &data, &cb) == 0) {
        // A record of the wrong size gets a read error and not "not found", since FindFreeId
        // treats a missing record as normal and a damaged one as a failure.
        if (cb == sizeof(int32_t)) {
            int32_t v = 0;
            std::memcpy(&v, data, sizeof v);
            out = v;
        } else {
            YLIB_SET_ERR(YLIB_ERR_READ);
        }
    }
    YLIBCBdbFree(data);
    return out;
}

// If the put fails after the delete, no current id is left; FindFreeId then goes on from the
// highest id.
int StoreCurrentId(PYLIBBDB pIds, const char *currentKey, size_t cbCurrentKey, uint32_t id)
{
    // An id table holds duplicate keys: the old record goes first so that
    // only one current id remains. One that is already gone is no failure.
    if (YLIBCBdbDelete(pIds, currentKey, cbCurrentKey) != 0 &&
        YLIBCErrorGetCode() != YLIB_ERR_NOT_FOUND) {
        YLIB_SET_ERR(YLIB_ERR_DB_DEL);
        return -1;
    }
    const auto current = static_cast<int32_t>(id);
    if (YLIBCBdbSet(pIds, currentKey, cbCurrentKey, &current, sizeof current) != 0) {
        YLIB_SET_ERR(YLIB_ERR_DB_PUT);
        return -1;
    }
    return 0;
}

// FIRST serves one read, after which the cursor is switched to NEXT. The key and value variables
// are used again in each round and freed once after the loop. Any non-zero answer from the
// callback stops the walk and becomes -1.
int WalkTable(PYLIBBDB pTable,
              const std::function<int(const std::string &, const std::string &)> &each)
{
    if (YLIBCBdbCursorSetType(pTable, YLIB_BDB_CURSOR_FIRST) != 0) {
        YLOG_ERR("YLIBCBdbCursorSetType() failed, zelkerr=0x%04X", YLIBCErrorGetCode());
        return -1;
    }
    void *key = nullptr;
    size_t cbKey = 0;
    void *value = nullptr;
    size_t cbValue = 0;
    int result = 0;
    while (true) {
        if (YLIBCBdbCursorGet(pTable, 1, &key, &cbKey, &value, &cbValue) != 0) {
            // Running off the end is the normal way out and leaves the result at 0.
            if (YLIBCErrorGetCode() != YLIB_ERR_DB_END) {
                YLOG_ERR("YLIBCBdbCursorGet() failed! zelkerr=0x%04X", YLIBCErrorGetCode());
                result = -1;
            }
            break;
        }
        YLIBCBdbCursorSetType(pTable, YLIB_BDB_CURSOR_NEXT);
        // Text stored with its zero; never read past what the table gave.
        const std::string k(static_cast<const char *>(key), strnlen(static_cast<const char *>(key), cbKey));
        const std::string v(static_cast<const char *>(value),
                            strnlen(static_cast<const char *>(value), cbValue));
        if (each(k, v) != 0) {
            result = -1;
            break;
        }
    }
    // Needed for the paths that leave the loop before the switch above, where the cursor would
    // still stand on FIRST.
    YLIBCBdbCursorSetType(pTable, YLIB_BDB_CURSOR_NEXT);
    YLIBCBdbFree(key);
    YLIBCBdbFree(value);
    return result;
}

// No record is filtered out: a current id in the table reaches the callback too, its raw bytes
// taken as text.
int WalkIdTable(PYLIBBDB pIds, const std::function<int(const std::string &)> &each)
{
    return WalkTable(pIds, [&](const std::string &, const std::string &name) { return each(name); });
}

// Searches the range once around, beginning after the current id. With 1000 to 1003 and a current
// id of 1002 it tries 1003, 1000, 1001 and 1002, then fails with noneCode. The id found is not
// recorded here; that is left to StoreCurrentId.
int FindFreeId(PYLIBBDB pIds, const char *currentKey, size_t cbCurrentKey, uint32_t low,
               uint32_t high, int noneCode, uint32_t *pId)
{
    uint32_t start = 0;
    if (const auto current = GetCurrentId(pIds, currentKey, cbCurrentKey)) {
        start = static_cast<uint32_t>(*current) + 1;
    } else if (YLIBCErrorGetCode() == YLIB_ERR_NOT_FOUND) {
        uint32_t highest = 0;
        if (HighestId(pIds, &highest) != 0)
            return -1;
        start = highest + 1;
    } else {
        YLIB_SET_ERR(YLIB_ERR_DB_GET);
        return -1;
    }
    // A start outside the range goes back to low: after a current id of 1003 in that range, 1004
    // becomes 1000.
    if (start < low + 1 || start > high)
        start = low;
    uint32_t id = start;
    do {
        if (!GetText(pIds, UidKey(id))) {
            *pId = id;
            return 0;
        }
        // Wrapping at high brings the search back to start, which ends the loop.
        id = id == high ? low : id + 1;
    } while (id != start);
    YLIB_SET_ERR(noneCode);
    return -1;
}

}  // namespace zelk::user

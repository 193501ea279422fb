// The id tables of the user and group databases (keys "%016u", values the
// upper-cased names) and their "current id" record: the last uid or gid
// handed out, taken from the index line of a text file or else from the
// highest id the table holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ylib_bdb.h"

namespace zelk::user {

struct IndexLine {
    const char *tag;         // the marker "#$" tag "$" precedes the number
    long low;                // a number outside low..high is not used
    long high;
    const char *currentKey;  // the record's key (stored without a zero)
    size_t cbCurrentKey;
};

// The highest id of an id table (keys "%016u"): 0; -1 with 0x8000 (cursor),
// 0xB200 (read) or 0x4000 (not a number).
int HighestId(PYLIBBDB pIds, uint32_t *pOut);

// Reads the index line of szPath (the first line whose first "#" begins
// the marker followed by a number and "$") and stores the current id.
// 0; -1 (0x0900 no file, 0xB300 store failed, or HighestId's code).
int BuildCurrentId(PYLIBBDB pIds, const char *szPath, const IndexLine &index);

// The stored current id; nullopt with the error state set (0x2000 absent,
// 0x0A00 a record that is not 4 bytes).
std::optional<int32_t> GetCurrentId(PYLIBBDB pIds, const char *currentKey, size_t cbCurrentKey);

// Replaces the current-id record by the id just handed out. 0; -1 with
// 0xB400 (the old record would not go) or 0xB300 (the new one was not
// stored).
int StoreCurrentId(PYLIBBDB pIds, const char *currentKey, size_t cbCurrentKey, uint32_t id);

// Calls each(key, value) for every record of a table of text keys and
// values, in key order, meta records passed over. 0; -1 (each's failure,
// or a read that failed before the end of the table).
int WalkTable(PYLIBBDB pTable,
              const std::function<int(const std::string &, const std::string &)> &each);

// Calls each(name) for every record from the lowest id up (names of one id
// in the order of their records), meta records passed over. The walk must
// reach the end of the table: one that stops early would drop the accounts
// behind it. 0; -1 (each's failure, or the read's code).
int WalkIdTable(PYLIBBDB pIds, const std::function<int(const std::string &)> &each);

// The free-id search of user and group creation: from the current id plus
// one (the highest id of the table plus one when no current id is stored;
// a start outside low+1..high becomes low) the first id the table does not
// hold, going up and wrapping from high to low. 0 with *pId; -1 with
// noneCode when every id is taken, 0xB200 when the current id cannot be
// read, or the code of the highest-id walk.
int FindFreeId(PYLIBBDB pIds, const char *currentKey, size_t cbCurrentKey, uint32_t low,
               uint32_t high, int noneCode, uint32_t *pId);

}  // namespace zelk::user

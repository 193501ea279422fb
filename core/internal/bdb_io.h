// Shared steps of the database operations: the error codes of B-tree
// failures, copying keys and values out into the caller's buffers, and the
// 4-byte integer meta records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/stat.h>

#include "core/internal/db185.h"
#include "ylib_bdb.h"
#include "ylib_list.h"

namespace ylib::bdb {

// What YLIBCBdbOpen hands out: the public record and what this layer needs
// to read a file it cannot fully trust (a damaged table, or a crafted one
// that got past the open's checks) without looping or allocating without
// bound.
struct Handle : YLIBBDB {
    // Records read by the cursor since its walk began (a first, last or
    // at-key move).
    std::uint64_t walkSteps = 0;
    // Records and bytes stored through this handle since the open: they may
    // still sit in the library's page cache rather than in the file.
    std::uint64_t puts = 0;
    std::uint64_t bytesPut = 0;
    // The file's size when last looked at: a B-tree file never shrinks under
    // its handle, so a bound within it needs no new look (one fstat per
    // record made long walks several times slower).
    std::uint64_t sizeSeen = 0;
    // A store or removal was made through this handle: the library may
    // hold it in its page cache, not yet in the file, until the close or
    // a write_out.
    bool changed = false;
};

inline Handle &HandleOf(PYLIBBDB pDb) { return *static_cast<Handle *>(pDb); }

// Writes every page the handle's cache holds out to its file (and syncs
// it), after which the handle counts as unchanged: whole-table walks read
// the file again. Only for a writer whose tables now stand for sources
// already in place: written out any earlier, a kill before the sources
// follow would leave tables ahead of them. 0; -1 (the close's code) with
// the handle still counted as changed.
int write_out(PYLIBBDB pDb);

// A key or value of cb bytes can stand in this table: no larger than its
// file plus what was stored through the handle. A larger size comes from a
// damaged page and is never allocated or copied. false with 0xB200 logged.
bool SizeBelievable(PYLIBBDB pDb, std::size_t cb);

// Counts one record read by the cursor; false with 0xB200 once a walk has
// read more records than the file and the handle's own stores can hold (a
// damaged tree whose pages point back at each other).
bool CountWalkStep(PYLIBBDB pDb);

// The table files this process found sound, or wrote through the library
// itself, as they stood then (a few of the latest): a file opened again
// unchanged is not read through again.
bool KnownSound(const struct stat &st);
void MarkSound(const struct stat &st);
// After a sync of the handle's changes: the file as it now stands is the
// library's own writing over a file found sound.
void MarkWrittenSound(PYLIBBDB pDb);

enum class Op { Get, Put, Del, Close };

// The code of a failed B-tree operation, from errno.
int code_for(Op op, int err);

// Logs "errno=%d/%m, db-><what> failed." and sets the code for errno.
void fail(Op op, const char *what, const char *file, int line);

// The result of get, del or seq: 0 stays 0; a failure (-1) is logged and
// coded from errno; "not found" or "no more records" (1) sets absentCode.
// 0 or -1.
int check(int r, Op op, const char *what, int absentCode, const char *file, int line);

// Key bytes as they are / value bytes unscrambled, into the caller's buffer
// (enlarged as needed); *pcb becomes the stored length. 0; -1.
int copy_key_out(const db185_dbt &key, void **ppKey, size_t *pcbKey);
int copy_value_out(const db185_dbt &value, void **ppData, size_t *pcbData);

// One move of the cursor, as YLIBCBdbCursorGet makes it (pAtKey and cbAtKey
// the key of an at-key move), with the record as the library holds it: the
// value still scrambled, both valid until the table's next operation. 0; -1
// (0xB500 at the end of the walk).
int cursor_seq(PYLIBBDB pDb, int blSkipMeta, void *pAtKey, size_t cbAtKey, db185_dbt &key,
               db185_dbt &value);

// A value of a table of stored string lists (scrambled, as the library
// holds it) unpacked, unscrambling only the bytes the list uses, not the
// free room in its middle; nullptr (0x0D00, or the scrambler's code) when
// it is no stored list.
PYLIBSZLIST stored_list(const db185_dbt &value);

// True for the keys of meta records.
inline bool is_meta(const void *key, size_t cb)
{
    return cb > 0 && static_cast<const char *>(key)[0] == '#';
}

// A 4-byte integer in the machine's byte order, stored like every value.
int meta_int_set(PYLIBBDB pDb, const char *key, size_t cbKey, int32_t value);
// 0 with the value; -1 (the get's code, 0x0A00 when not 4 bytes).
int meta_int_get(PYLIBBDB pDb, const char *key, size_t cbKey, int32_t *value);

}  // namespace ylib::bdb

// Shared steps of the database operations: the error codes of B-tree
// failures, copying keys and values out into the caller's buffers, and the
// 4-byte integer meta records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/internal/db185.h"
#include "ylib_bdb.h"

namespace ylib::bdb {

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

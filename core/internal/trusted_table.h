// One table of a database kept in /tmp (the user, group and share
// databases): a live table is used only when what was opened is a regular
// file of root's that nobody else may write; a table of a temporary base is
// always made afresh, so nothing planted at its name is ever used.
#pragma once

#include <cstddef>
#include <sys/types.h>

#include "ylib_bdb.h"

namespace ylib {

// 0 opened; 1 a live table missing or untrusted (NULL handle), or a new
// temporary table created; -1 with the error state set.
int OpenDbTable(PYLIBBDB *ppTable, const char *szBase, const char *szSuffix, int blDup,
                const char *szLiveBase, mode_t tempMode);

// What the open table file says: usable, replaced by another process,
// damaged or untrusted, or unreadable mark.
enum class TableState { Current, Reopen, Rebuild, Error };
TableState CheckOpenTable(PYLIBBDB table);

// The key and value buffers of a cursor walk (YLIBCBdbCursorGet), released
// with the walk.
struct CursorBuffers {
    void *key = nullptr;
    size_t cbKey = 0;
    void *value = nullptr;
    size_t cbValue = 0;
    CursorBuffers() = default;
    CursorBuffers(const CursorBuffers &) = delete;
    CursorBuffers &operator=(const CursorBuffers &) = delete;
    ~CursorBuffers()
    {
        YLIBCBdbFree(key);
        YLIBCBdbFree(value);
    }
};

// The code a failed stat of a source file gives.
int StatErrorCode(int err);

}  // namespace ylib

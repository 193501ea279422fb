// Opening one table of an account database (users or groups): a live table
// is used only when it is root's and nobody else may write it; a table of a
// temporary base is always made afresh.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "ylib_bdb.h"

namespace zelk::user {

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

// Walks a name table (users or groups) from its first record and hands the
// type (ZELK_USER_TYPE_*) of every key in the mask, with the ":" fields of
// its value, to visit; the fields live as long as the call. visit returns
// false to fail the walk with its own error state. A read failing before
// the end logs szReadFailLog (when given) with the code. 0; -1 (0x9900
// when the walk itself failed).
int WalkNameFields(PYLIBBDB names, int mask,
                   const std::function<bool(int, const std::vector<std::string_view> &)> &visit,
                   const char *szReadFailLog = nullptr);

// The code a failed stat of a source file gives.
int StatErrorCode(int err);

}  // namespace zelk::user

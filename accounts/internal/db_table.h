// Walking the name table of an account database (users or groups); the
// tables themselves are opened through core/internal/trusted_table.h.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "core/internal/trusted_table.h"
#include "ylib_bdb.h"

namespace zelk::user {

using ylib::CheckOpenTable;
using ylib::CursorBuffers;
using ylib::OpenDbTable;
using ylib::StatErrorCode;
using ylib::TableState;

// Walks a name table (users or groups) from its first record and hands the
// type (ZELK_USER_TYPE_*) of every key in the mask, with the ":" fields of
// its value, to visit; the fields live as long as the call. visit returns
// false to fail the walk with its own error state. A read failing before
// the end logs szReadFailLog (when given) with the code. 0; -1 (0x9900
// when the walk itself failed).
int WalkNameFields(PYLIBBDB names, int mask,
                   const std::function<bool(int, const std::vector<std::string_view> &)> &visit,
                   const char *szReadFailLog = nullptr);

}  // namespace zelk::user

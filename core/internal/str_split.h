// Splitting a text into a string list, shared by the token operations.
#pragma once

#include "ylib_list.h"

namespace ylib::str {

// Pushes the strsep tokens of a copy of szStr; empty tokens only when
// keepEmpty. The count, or -1 with the error state set.
int Split(const char *szStr, const char *szDelim, PYLIBSZLIST *ppList, bool keepEmpty);

} // namespace ylib::str

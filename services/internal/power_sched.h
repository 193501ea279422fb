// Reading one list of the power schedule, telling a list that is not there
// from a file that cannot be read.
#pragma once

#include "zelk_power.h"

namespace ylib::power {

inline constexpr int kListMissing = -1;  // no such file, or no such list in it
inline constexpr int kUnreadable = -2;   // the file is there but cannot be read

// The name of a list: selector 0 the power-on list, any other the power-off.
const char *ListName(int list);

// The entries of one list (at most nMax): their number, kListMissing or
// kUnreadable.
int ReadList(int list, int nMax, ZELKPOWERSCHED *pEntries);

} // namespace ylib::power

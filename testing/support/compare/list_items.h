// A string list's items as strings, for comparing whole lists in tests.
// A gap (an item that was removed in place) shows as "<gap>", so it can
// never be mistaken for an empty string.
#pragma once

#include <string>
#include <vector>

#include "ylib_list.h"

namespace ylib_testing {

inline std::vector<std::string> listItems(const YLIBSZLIST *list)
{
    std::vector<std::string> items;
    for (int i = 0; i < list->nItem; ++i)
        items.emplace_back(list->item[i] == list->pEmpty ? "<gap>" : list->item[i]);
    return items;
}

} // namespace ylib_testing

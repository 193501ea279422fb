/*
 * Replaces one string, overwriting it in place when the new one is no longer than the old and
 * storing a fresh copy otherwise. A sorted list is then sorted again, and the item's index after
 * that is returned.
 */
#include <cstring>
#include <string>

#include "core/internal/log.h"
#include "core/internal/szlist.h"
#include "ylib_list.h"

int YLIBCSzListSet(PYLIBSZLIST *ppList, int idx, const char *szItem)
{
    namespace sl = ylib::szlist;
    if (!ppList || !*ppList || !szItem || idx < 0 || idx >= (*ppList)->nItem) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The new string may lie inside the list's own block, which Reserve can move, so it is copied
    // out first.
    std::string own;
    if (sl::InBlock(*ppList, szItem)) {
        own = szItem;
        szItem = own.c_str();
    }
    YLIBSZLIST *list = *ppList;
    const std::size_t len = std::strlen(szItem);
    // A gap owns no bytes (it shares pEmpty), so it always gets a copy.
    if (!sl::IsGap(list, idx) && len <= std::strlen(list->item[idx])) {
        std::memcpy(list->item[idx], szItem, len + 1);
    } else {
        if (!sl::Reserve(ppList, sl::StringCost(list, len)))
            return -1;
        // Reserve may have replaced the block, so the pointer is read again.
        list = *ppList;
        char *copy = sl::StoreString(list, szItem, len);
        if (!copy)
            return -1;
        list->item[idx] = copy;
    }
    const int mode = list->sortMode;
    if (!sl::IsSortMode(mode))
        return idx;
    sl::SortItems(list, mode);
    // Sorting can move the item, so idx no longer holds and its place is searched for.
    const int found = sl::BinarySearch(list, mode, szItem);
    return found >= 0 ? found : -1;
}

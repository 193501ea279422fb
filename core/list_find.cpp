#include <cstring>

#include "core/internal/log.h"
#include "core/internal/szlist.h"
#include "ylib_list.h"

int YLIBCSzListFind(const YLIBSZLIST *pList, const char *szItem)
{
    // A byte-for-byte search cannot use the order of a case-insensitive list.
    if (!pList || !szItem || pList->sortMode == YLIB_SZLIST_SORT_CASE) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (pList->sortMode == YLIB_SZLIST_SORT_CMP) {
        const int found = ylib::szlist::BinarySearch(pList, YLIB_SZLIST_SORT_CMP, szItem);
        return found >= 0 ? found : -1;
    }
    for (int i = 0; i < pList->nItem; ++i) {
        if (!ylib::szlist::IsGap(pList, i) && std::strcmp(pList->item[i], szItem) == 0)
            return i;
    }
    return -1;
}

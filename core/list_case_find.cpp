#include "core/internal/log.h"
#include "core/internal/szlist.h"
#include "ylib_list.h"
#include "ylib_unicode.h"

int YLIBCSzListCaseFind(const YLIBSZLIST *pList, const char *szItem)
{
    // A case-insensitive search cannot use the order of a byte-order list.
    if (!pList || !szItem || pList->sortMode == YLIB_SZLIST_SORT_CMP) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (pList->sortMode == YLIB_SZLIST_SORT_CASE) {
        const int found = ylib::szlist::BinarySearch(pList, YLIB_SZLIST_SORT_CASE, szItem);
        return found >= 0 ? found : -1;
    }
    for (int i = 0; i < pList->nItem; ++i) {
        if (!ylib::szlist::IsGap(pList, i) && YLIBCUnicodeUTF8StrCaseCmp(pList->item[i], szItem) == 0)
            return i;
    }
    return -1;
}

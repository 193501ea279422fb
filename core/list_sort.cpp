#include "core/internal/log.h"
#include "core/internal/szlist.h"
#include "ylib_list.h"

void YLIBCSzListSort(PYLIBSZLIST pList, int sortMode)
{
    namespace sl = ylib::szlist;
    if (!pList || (sortMode != YLIB_SZLIST_UNSORTED && !sl::IsSortMode(sortMode))) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return;
    }
    // A list sorted in one order is sorted again when asked for the other, so
    // that its binary searches stay right; a sorted list has no gaps.
    if (sl::IsSortMode(sortMode) && pList->sortMode != sortMode) {
        if (pList->sortMode == YLIB_SZLIST_UNSORTED)
            sl::DropGaps(pList);
        sl::SortItems(pList, sortMode);
    }
    pList->sortMode = sortMode;
}

/*
 * Bounds-checked read of one slot; the pointer returned is the list's own, not a copy.
 */
#include "core/internal/log.h"
#include "ylib_list.h"

const char *YLIBCSzListGet(const YLIBSZLIST *pList, int idx)
{
    if (!pList || idx < 0 || idx >= pList->nItem) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    return pList->item[idx];
}

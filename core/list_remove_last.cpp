/*
 * Removes index nItem - 1; for an empty list that is -1, which YLIBCSzListRemove rejects with
 * null.
 */
#include "core/internal/log.h"
#include "ylib_list.h"

const char *YLIBCSzListRemoveLast(PYLIBSZLIST pList)
{
    if (!pList) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    return YLIBCSzListRemove(pList, pList->nItem - 1);
}

/*
 * Inserts at index nItem, one past the last item; the list pointer is checked first because nItem
 * is read through it.
 */
#include "core/internal/log.h"
#include "core/internal/szlist.h"
#include "ylib_list.h"

int YLIBCSzListPush(PYLIBSZLIST *ppList, const char *szItem)
{
    if (!ppList || !*ppList) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    return ylib::szlist::Insert(ppList, (*ppList)->nItem, szItem);
}

/*
 * Inserts at index 0 through the shared insert, whose result is returned unchanged.
 */
#include "core/internal/szlist.h"
#include "ylib_list.h"

int YLIBCSzListPushFront(PYLIBSZLIST *ppList, const char *szItem)
{
    return ylib::szlist::Insert(ppList, 0, szItem);
}

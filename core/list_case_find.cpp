/*
 * Searches a list through the shared Find in case sort mode.
 */
#include "core/internal/szlist.h"
#include "ylib_list.h"

int YLIBCSzListCaseFind(const YLIBSZLIST *pList, const char *szItem)
{
    return ylib::szlist::Find(pList, YLIB_SZLIST_SORT_CASE, szItem);
}

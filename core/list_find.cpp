/*
 * Searches a list through the shared Find in cmp sort mode.
 */
#include "core/internal/szlist.h"
#include "ylib_list.h"

int YLIBCSzListFind(const YLIBSZLIST *pList, const char *szItem)
{
    return ylib::szlist::Find(pList, YLIB_SZLIST_SORT_CMP, szItem);
}

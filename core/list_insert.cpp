/*
 * Forwards to the shared insert and returns its result unchanged, with nothing checked here.
 */
#include "core/internal/szlist.h"
#include "ylib_list.h"

int YLIBCSzListInsert(PYLIBSZLIST *ppList, int idx, const char *szItem)
{
    return ylib::szlist::Insert(ppList, idx, szItem);
}

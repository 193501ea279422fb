/*
 * Empties a list in place, keeping its block, allocated size and sort mode.
 */
#include "core/internal/log.h"
#include "core/internal/szlist.h"
#include "ylib_list.h"

void YLIBCSzListClear(PYLIBSZLIST pList)
{
    if (!pList) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return;
    }
    ylib::szlist::InitEmpty(pList, pList->cbAlloc, pList->sortMode);
}

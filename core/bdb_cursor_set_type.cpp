/*
 * Only records the move for YLIBCBdbCursorGet to make; the range check needs KEY lowest and PREV
 * highest.
 */
#include "core/internal/log.h"
#include "ylib_bdb.h"

extern "C" int YLIBCBdbCursorSetType(PYLIBBDB pDb, int type)
{
    if (pDb == nullptr || type < YLIB_BDB_CURSOR_KEY || type > YLIB_BDB_CURSOR_PREV) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    pDb->cursorType = type;
    return 0;
}

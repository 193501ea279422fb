/*
 * Removes index 0; a null or empty list fails the range check in YLIBCSzListRemove.
 */
#include "ylib_list.h"

const char *YLIBCSzListRemoveFirst(PYLIBSZLIST pList) { return YLIBCSzListRemove(pList, 0); }

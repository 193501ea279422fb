/*
 * Stores a list with the key prefix switched on.
 */
#include "ylib_bdb.h"

extern "C" int YLIBCListDBSet(PYLIBBDB pDb, const char *szName, const YLIBSZLIST *pList)
{
    return YLIBCListDBSet1(pDb, szName, pList, 1);
}

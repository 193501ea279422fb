/*
 * Reads a stored list with the key prefix switched on.
 */
#include "ylib_bdb.h"

extern "C" PYLIBSZLIST YLIBCListDBGet(PYLIBBDB pDb, const char *szName)
{
    return YLIBCListDBGet1(pDb, szName, 1);
}

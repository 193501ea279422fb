/*
 * Splits a text through the shared Split with its last argument set to true.
 */
#include "core/internal/str_split.h"
#include "ylib_string.h"

int YLIBCStrSep(const char *szStr, const char *szDelim, PYLIBSZLIST *ppList)
{
    return ylib::str::Split(szStr, szDelim, ppList, true);
}

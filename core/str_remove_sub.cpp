/*
 * Removes the first occurrence of szSub by replacing it with an empty text.
 */
#include "ylib_string.h"

int YLIBCStrRemoveSub(char *szStr, const char *szSub, char *szOut, int cbSize)
{
    return YLIBCStrReplace(szStr, szSub, "", szOut, cbSize);
}

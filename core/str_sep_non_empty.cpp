/*
 * Skips empty tokens by repeating strsep, which cuts the text in place and sets *pszStr to null
 * after the last token.
 */
#include <cstring>

#include "ylib_string.h"

char *YLIBCStrSepNonEmpty(char **pszStr, const char *szDelim)
{
    if (!pszStr || !*pszStr || !szDelim)
        return nullptr;
    char *token;
    do {
        token = strsep(pszStr, szDelim);
    } while (token && *token == '\0');
    return token;
}

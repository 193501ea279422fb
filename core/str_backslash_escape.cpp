/*
 * Puts a backslash before every byte of a text, whatever the byte, so the output takes twice the
 * length plus one.
 */
#include "ylib_proc.h"

extern "C" int YLIBCStrBackslashEscape(const char *szText, char *szOut, size_t cbOut)
{
    if (!szText || !szOut || cbOut == 0)
        return -1;
    size_t pos = 0;
    for (const char *p = szText; *p; ++p) {
        // Keeps room for a pair and the zero: "ab" needs 5 bytes, and with 4 the output ends after
        // the first pair and -1 is returned.
        if (pos + 2 >= cbOut) {
            szOut[pos] = '\0';
            return -1;
        }
        szOut[pos++] = '\\';
        szOut[pos++] = *p;
    }
    szOut[pos] = '\0';
    return 0;
}

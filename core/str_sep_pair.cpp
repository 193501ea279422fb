/*
 * Splits a line at its first "=" and pushes the trimmed key, then the trimmed value. It cuts a
 * copy, so szLine stays unchanged; "a=b=c" gives "a" and "b=c".
 */
#include <cstring>
#include <vector>

#include "core/internal/log.h"
#include "ylib_string.h"

int YLIBCStrSepPair(const char *szLine, PYLIBSZLIST *ppList)
{
    if (!szLine || !ppList || !*ppList) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::vector<char> copy(szLine, szLine + std::strlen(szLine) + 1);
    char *eq = std::strchr(copy.data(), '=');
    if (!eq) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    *eq = '\0';
    char *key = copy.data();
    char *value = eq + 1;
    // A key that is empty after trimming is refused, while the value may be empty.
    if (YLIBCStrTrimSpace(key, nullptr) <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    if (YLIBCSzListPush(ppList, key) < 0)
        return -1;
    YLIBCStrTrimSpace(value, nullptr);
    if (YLIBCSzListPush(ppList, value) < 0)
        return -1;
    return 0;
}

/*
 * Cuts the text at each delimiter character and pushes the pieces from left to right.
 */
#include "core/internal/str_split.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/internal/log.h"

namespace ylib::str {

int Split(const char *szStr, const char *szDelim, PYLIBSZLIST *ppList, bool keepEmpty)
{
    if (!szStr || !szDelim || !ppList || !*ppList) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // strsep writes a NUL over each delimiter it finds, so it works on a copy, terminator
    // included.
    std::vector<char> copy(szStr, szStr + std::strlen(szStr) + 1);
    char *rest = copy.data();
    int count = 0;
    while (char *token = strsep(&rest, szDelim)) {
        // With "," as delimiter, "a,,b" counts 3 with keepEmpty and 2 without.
        if (!keepEmpty && *token == '\0')
            continue;
        if (YLIBCSzListPush(ppList, token) < 0)
            return -1;
        ++count;
    }
    return count;
}

} // namespace ylib::str

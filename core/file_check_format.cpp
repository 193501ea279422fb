/*
 * Accepts a null format, or one whose pieces come in order with other text allowed between them:
 * "%s = %s" passes with a newline after it and fails without.
 */
#include <cstring>

#include "core/internal/log.h"
#include "ylib_file.h"

extern "C" int YLIBCFileCheckFormat(const char *szFormat)
{
    if (szFormat == nullptr)
        return 1;
    // "%s", then "=", then "%s", then a newline, in that order.
    const char *p = std::strstr(szFormat, "%s");
    if (p != nullptr)
        p = std::strchr(p + 2, '=');
    if (p != nullptr)
        p = std::strstr(p + 1, "%s");
    if (p != nullptr)
        p = std::strchr(p + 2, '\n');
    if (p == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_FORMAT);
        return 0;
    }
    return 1;
}

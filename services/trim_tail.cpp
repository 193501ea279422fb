/*
 * Cuts spaces, tabs and line ends off a string in place; the result is 0 even for null.
 */
#include <cstring>
#include <syslog.h>

#include "core/internal/log.h"
#include "zelk_notify.h"

int TrimTail(char *sz)
{
    if (sz == nullptr) {
        syslog(LOG_ERR, "%s: parameter error", "TrimTail");
        return 0;
    }
    std::size_t n = std::strlen(sz);
    while (n > 0 && std::strchr(" \t\n\r", sz[n - 1]) != nullptr)
        sz[--n] = '\0';
    return 0;
}

/*
 * Has TrimTail shorten a string in place; null is logged and refused.
 */
#include <syslog.h>

#include "core/internal/log.h"
#include "zelk_notify.h"

int ZELKMailTrimTail(char *sz)
{
    if (sz == nullptr) {
        syslog(LOG_ERR, "%s: parameter error", "ZELKMailTrimTail");
        return -1;
    }
    return TrimTail(sz);
}

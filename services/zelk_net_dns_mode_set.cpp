/*
 * Stores the DNS mode, "static" or "auto", and applies it at once.
 */
#include <cstring>

#include "core/internal/log.h"
#include "ylib_info.h"
#include "zelk_net.h"

int ZELKNetDnsModeSet(const char *szMode)
{
    YLIB_CHECK_ARG(((void *)0) != szMode, -1);
    if (std::strcmp(szMode, "static") != 0 && std::strcmp(szMode, "auto") != 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The mode must be stored first, because ZELKNetDnsUpdate reads it back from the
    // configuration.
    if (YLIBCINFOSetKeyValue("dns_mode", szMode) != 0)
        return -1;
    return ZELKNetDnsUpdate();
}

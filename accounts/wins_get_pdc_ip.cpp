/*
 * Copies the first line of the primary controller file, up to a colon or line end, into the
 * caller's buffer and returns 1, or returns -1 with an error code set.
 */
#include <cstdio>
#include <cstring>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "zelk_wins.h"

extern "C" int ZELKWinIGetPDCIP(char *szBuf)
{
    if (szBuf == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::UniqueFile fp(std::fopen(ZELK_PDC_IP_FILE, "re"));
    if (!fp) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    char line[256];
    if (std::fgets(line, sizeof line, fp.Get()) == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_READ);
        return -1;
    }
    const size_t len = std::strcspn(line, ":\r\n");
    // The caller's buffer holds 16 bytes: a dotted IPv4 address.
    if (len >= 16) {
        YLIB_SET_ERR(ZELK_ERR_ADDRESS_LONG);
        return -1;
    }
    // The longest dotted address, four groups of three digits and three dots, is 15 characters and
    // just leaves room for the zero.
    std::memcpy(szBuf, line, len);
    szBuf[len] = '\0';
    return 1;
}

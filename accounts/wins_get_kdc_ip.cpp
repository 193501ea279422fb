/*
 * Joins the lines of the KDC address file into one comma-separated list in the caller's buffer,
 * returning 1 on success and -1 on failure.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <syslog.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "zelk_wins.h"

extern "C" int ZELKWinIGetKDCIP(char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || cbBuf <= 0) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    ylib::UniqueFile fp(std::fopen(ZELK_KDC_IP_FILE, "re"));
    if (!fp) {
        syslog(LOG_ERR, "%s(%d) open %s failed", __func__, __LINE__, ZELK_KDC_IP_FILE);
        YLIB_SET_ERR(YLIB_ERR_OPEN);
        return -1;
    }
    std::memset(szBuf, 0, static_cast<size_t>(cbBuf));
    size_t used = 0;
    int lines = 0;
    char *line = nullptr;
    size_t cap = 0;
    ssize_t n = 0;
    while ((n = getline(&line, &cap, fp.Get())) > 0) {
        // Whole lines only (each keeps its line end, as the readers cut
        // every entry at its ":"): a cut one would name another address.
        const size_t need = static_cast<size_t>(n) + (lines > 0 ? 1 : 0);
        // With a 128-byte buffer and 100 bytes used, a 27-byte line needs 28 with its comma and is
        // refused: the last byte must stay the zero set above.
        if (used + need >= static_cast<size_t>(cbBuf))
            break;
        if (lines > 0)
            szBuf[used++] = ',';
        std::memcpy(szBuf + used, line, static_cast<size_t>(n));
        used += static_cast<size_t>(n);
        ++lines;
    }
    // getline reuses and grows one buffer across the loop, so it is freed once, after the last
    // call.
    std::free(line);
    // Reached for an empty file and also when the first line alone does not fit.
    if (lines == 0) {
        YLIB_SET_ERR(YLIB_ERR_NOT_FOUND);
        return -1;
    }
    return 1;
}

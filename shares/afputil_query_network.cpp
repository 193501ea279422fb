/*
 * Tells which AFP transports the daemon's configuration names, as a set of bits, or -1 on failure.
 * The file is read under a shared lock, and AfpTransports examines its first line.
 */
#include <cstdio>
#include <cstring>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "ylib_list.h"
#include "ylib_lock.h"
#include "ylib_string.h"
#include "zelk_afputil.h"

namespace {

// The transports named by the first line's second and third tokens; -1 for
// a line of fewer than three.
int AfpTransports(const char *szLine)
{
    PYLIBSZLIST tokens = YLIBCSzListAlloc(YLIB_SZLIST_MIN_ALLOC);
    if (tokens == nullptr)
        return -1;
    int transports = -1;
    // The count guards the reads of item[1] and item[2]. Position matters: "- -tcp -ddp" gives
    // both bits, "- -tcp -noddp" gives TCP only, and "- -ddp -tcp" gives 0.
    if (YLIBCStrTok(szLine, " \t\n", &tokens) >= 3) {
        transports = 0;
        if (std::strcmp(tokens->item[1], "-tcp") == 0)
            transports |= ZELK_AFP_NET_TCP;
        if (std::strcmp(tokens->item[2], "-ddp") == 0)
            transports |= ZELK_AFP_NET_DDP;
    }
    YLIBCSzListFree(tokens);
    return transports;
}

} // namespace

int ZELKAFPQueryNetwork(void)
{
    if (YLIBCFileLock(YLIB_LOCK_APPLE | YLIB_LOCK_SH | YLIB_LOCK_NB, 5) != 0) {
        YLIB_SET_ERR(YLIB_ERR_LOCK_TIMEOUT);
        return -1;
    }
    int result = -1;
    if (ylib::UniqueFile conf(std::fopen(ZELK_AFPD_CONF, "re")); !conf) {
        YLIB_SET_ERR(YLIB_ERR_OPEN);
    } else {
        char line[256] = {};
        // Only the first line counts, up to 255 characters of it; an empty file leaves the result
        // at -1.
        if (std::fgets(line, sizeof line, conf.Get()) != nullptr)
            result = AfpTransports(line);
    }
    if (YLIBCFileUnlock(YLIB_LOCK_APPLE) != 0) {
        YLIB_SET_ERR(YLIB_ERR_UNLOCK);
        return -1;
    }
    return result;
}

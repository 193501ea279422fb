/*
 * Gives the caller the log file path of a class, or sets a bad-parameter error.
 */
#include <cstdio>
#include <string>

#include "core/internal/log.h"
#include "services/internal/log_ring.h"
#include "zelk_log.h"

extern "C" int ZELKLogFileNameGet(int logClass, char *szBuf, int cbBuf)
{
    const ylib::eventlog::ClassInfo *info = ylib::eventlog::NameClass(logClass);
    if (szBuf == nullptr || cbBuf <= 0 || info == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const std::string path = ylib::eventlog::ClassFile(*info);
    // The result is terminated even when cut: a buffer of 8 bytes takes at most 7 characters of
    // the path.
    std::snprintf(szBuf, static_cast<std::size_t>(cbBuf), "%s", path.c_str());
    return 0;
}

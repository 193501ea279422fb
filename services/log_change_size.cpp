/*
 * Shortens the default log file of a class when it is larger than the given limit.
 */
#include <sys/stat.h>
#include <syslog.h>

#include "core/internal/log.h"
#include "services/internal/log_ring.h"
#include "zelk_log.h"

extern "C" int ZELKLogChangeSize(int64_t limit, int logClass)
{
    const ylib::eventlog::ClassInfo *info = ylib::eventlog::NameClass(logClass);
    if (info == nullptr)
        return 0;
    struct stat st {};
    if (stat(info->defaultFile, &st) != 0) {
        syslog(LOG_ERR, "ZELKLogChangeSize : logfile %s not existed", info->defaultFile);
        return 0;
    }
    // With a size of 70000 and a limit of 65536, ZELKLogTrim is asked to cut 4464 bytes; a size
    // equal to the limit is left alone.
    if (st.st_size > limit)
        return ZELKLogTrim(st.st_size - limit, info->defaultFile);
    return 0;
}

/*
 * Sends a printf-style message to syslog if its level is within the module's threshold. What
 * passes is logged as LOG_ERR, whatever its level.
 */
#include <cstdarg>
#include <syslog.h>

#include "core/internal/log.h"
#include "zelk_backup.h"

namespace {

// Thresholds of the modules: general, local, network, S3.
constexpr int kBackupLogThreshold[] = {1, 1, 1, 1};

} // namespace

void ZELKBackupLog(int level, int module, const char *fmt, ...)
{
    if (fmt == nullptr)
        return;
    // Also keeps the index into the threshold table within its bounds.
    if (module < ZELK_BKP_LOG_LOCAL || module > ZELK_BKP_LOG_S3)
        module = ZELK_BKP_LOG_GENERAL;
    if (level > kBackupLogThreshold[module])
        return;
    va_list ap;
    va_start(ap, fmt);
    vsyslog(LOG_ERR, fmt, ap);
    va_end(ap);
}

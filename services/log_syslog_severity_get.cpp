/*
 * Maps a log level to its syslog severity, where a lower number is graver; other levels give -1.
 */
#include "zelk_log.h"

extern "C" int ZELKLogSyslogSeverityGet(int level)
{
    switch (level) {
    case ZELK_LOG_INFO:
        return 6;
    case ZELK_LOG_WARN:
        return 4;
    case ZELK_LOG_ERR:
        return 3;
    default:
        return -1;
    }
}

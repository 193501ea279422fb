/*
 * Turns a log class from 1 to 7 into its syslog tag; class 3, for example, reads index 2,
 * "Connection". A tag longer than the buffer is cut.
 */
#include <cstdio>

#include "zelk_log.h"

extern "C" int ZELKLogSyslogTagGet(int logClass, char *szBuf, int cbBuf)
{
    static const char *const kTags[] = {"System", "System", "Connection", "CurrentConnection",
                                        "Backup", "UsbCopy", "NetworkBackup"};
    if (szBuf == nullptr || cbBuf <= 0 || logClass < 1 || logClass > 7)
        return -1;
    std::snprintf(szBuf, static_cast<std::size_t>(cbBuf), "%s", kTags[logClass - 1]);
    return 0;
}

/*
 * Formats a local time into one static buffer, so each call overwrites the previous result.
 */
#include <ctime>

#include "zelk_log.h"

extern "C" const char *ZELKLogTimeStr(time_t t)
{
    static char szTime[101];
    szTime[0] = '\0';
    struct tm tm {};
    if (localtime_r(&t, &tm) != nullptr)
        std::strftime(szTime, sizeof szTime, "%Y/%m/%d %H:%M:%S", &tm);
    return szTime;
}

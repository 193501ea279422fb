/*
 * Forwards to ZELKNtpSetEx and hands back its result unchanged.
 */
#include "zelk_time.h"

int ZELKNtpSet(ZELKNTPINFO *pInfo)
{
    return ZELKNtpSetEx(pInfo);
}

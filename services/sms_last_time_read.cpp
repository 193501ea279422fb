/*
 * Reads the time kept in a stamp file. A stamp that yields no time gives 0 and still counts as
 * success; on failure pTime is left as it was.
 */
#include "core/internal/log.h"
#include "services/internal/sms_stamp.h"
#include "zelk_sms.h"

int ZELKSmsLastTimeRead(time_t *pTime, const char *szPath)
{
    if (pTime == nullptr || szPath == nullptr)
        return -1;
    bool opened = false;
    const auto stamp = ylib::sms::Stamp::Take(szPath, ylib::sms::Stamp::Open::Read, opened);
    if (!stamp) {
        if (!opened)
            YLOG_ERR("Failed to open /tmp/LastSmsTime");
        return -1;
    }
    *pTime = stamp->Read().value_or(0);
    return 0;
}

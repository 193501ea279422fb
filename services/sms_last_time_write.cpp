/*
 * Stores a time in a stamp file through the Stamp class that ZELKSmsIntervalCheck also uses. The
 * time stored before is not looked at.
 */
#include "core/internal/log.h"
#include "services/internal/sms_stamp.h"
#include "zelk_sms.h"

int ZELKSmsLastTimeWrite(time_t tTime, const char *szPath)
{
    if (szPath == nullptr)
        return -1;
    bool opened = false;
    const auto stamp = ylib::sms::Stamp::Take(szPath, ylib::sms::Stamp::Open::Write, opened);
    if (!stamp) {
        if (!opened)
            YLOG_ERR("Failed to open /tmp/LastSmsTime");
        return -1;
    }
    return stamp->Write(tTime) ? 0 : -1;
}

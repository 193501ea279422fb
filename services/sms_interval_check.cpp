/*
 * Decides whether an SMS of a class may go out now, and stores the current time if so. Each of the
 * two classes has its own stamp file, so one does not delay the other. The time is stored before
 * the message is sent, so a send that fails later still uses up the interval.
 */
#include <ctime>

#include "core/internal/log.h"
#include "services/internal/sms_stamp.h"
#include "zelk_sms.h"

int ZELKSmsIntervalCheck(int blCheckOn, int nIntervalMin, int nClass)
{
    if (!blCheckOn)
        return 0;
    const time_t now = std::time(nullptr);
    const char *path = nullptr;
    if (nClass == ZELK_SMS_CLASS_SURVEILLANCE)
        path = ZELK_SMS_STAMP_SURVEILLANCE;
    else if (nClass == ZELK_SMS_CLASS_MANAGEMENT)
        path = ZELK_SMS_STAMP_MANAGEMENT;
    else
        return -1;

    bool opened = false;
    const auto stamp = ylib::sms::Stamp::Take(path, ylib::sms::Stamp::Open::Write, opened);
    if (!stamp) {
        if (!opened)
            YLOG_ERR("Failed to open /tmp/LastSmsTime");
        return -1;
    }
    // One lock from here to the write: a second sender waits and then sees
    // the time this one stores.
    const auto last = stamp->Read();
    // With no stored time the message passes, whatever the interval.
    if (!last) {
        if (!stamp->Write(now)) {
            YLOG_ERR("Failed to set las sms time");
            return -1;
        }
        return 0;
    }
    // An interval of 5 minutes is 300 seconds: after 299 the message is refused, after 300 it
    // passes.
    if (now - *last < static_cast<time_t>(nIntervalMin) * 60)
        return -1;
    if (!stamp->Write(now)) {
        YLOG_ERR("Failed to set last sms time (%d)", static_cast<int>(now));
        return -1;
    }
    return 0;
}

/*
 * Sets, adds or removes the ntp.conf line that szKey selects. YLIBCFileSetLine tries to replace a
 * match first, and only when it reports none is the new line appended.
 */
#include <syslog.h>

#include "core/internal/log.h"
#include "services/internal/line_edit.h"
#include "ylib_file.h"
#include "zelk_time.h"

int ZELKNtpConfLineUpdate(const char *szKey, const char *szLine)
{
    if (szKey == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    // The core's line writer reads lines of any length.
    const int set = YLIBCFileSetLine(ZELK_NTP_CONF, szKey, szLine, 0);
    if (set < 0) {
        if (szLine != nullptr)
            syslog(LOG_ERR, "%s (%d) Failed to set line in ntp.conf (0x%x)", __FILE_NAME__,
                   __LINE__, YLIBCErrorGetCode());
        else
            syslog(LOG_ERR, "%s (%d) Failed to remove line in ntp.conf (0x%x)", __FILE_NAME__,
                   __LINE__, YLIBCErrorGetCode());
        return -1;
    }
    // Zero means no line matched: a removal then has nothing left to do, while a new line still
    // has to be appended.
    if (set == 0 && szLine != nullptr && ylib::lines::Append(ZELK_NTP_CONF, szLine) <= 0) {
        syslog(LOG_ERR, "%s (%d) Failed to add line in ntp.conf (0x%x)", __FILE_NAME__, __LINE__,
               YLIBCErrorGetCode());
        return -1;
    }
    return 0;
}

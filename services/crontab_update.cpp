/*
 * Adds, replaces or removes one job line in the system crontab, found by its key. The edit comes
 * first, then the file's mode, and the reload last, so the daemon is told about a finished file.
 */
#include <string>
#include <sys/stat.h>
#include <syslog.h>

#include "core/internal/log.h"
#include "services/internal/crontab.h"
#include "services/internal/line_edit.h"
#include "zelk_schedule.h"

int ZELKCrontabUpdate(const char *szKey, const char *szLine, int blReload)
{
    if (szKey == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    std::string found;
    const int where = ylib::crontab::FindJob(szKey, &found);
    if (where < 0) {
        syslog(LOG_ERR, "%s (%d) Failed to get line in crontab (0x%x)", __FILE_NAME__, __LINE__,
               YLIBCErrorGetCode());
        return -1;
    }
    // Text with where 0 appends, text with a positive where replaces, and null with 1 removes.
    // Null with 0 edits nothing but still sets the mode and may reload.
    if (szLine != nullptr && where == 0) {
        if (ylib::lines::Append(ZELK_CRONTAB, szLine) <= 0) {
            syslog(LOG_ERR, "%s (%d) Failed to add line in crontab (0x%x)", __FILE_NAME__,
                   __LINE__, YLIBCErrorGetCode());
            return -1;
        }
    } else if (szLine != nullptr) {
        // A result of 0 counts as a failure here, while the removal below accepts it.
        if (ylib::lines::SetFound(ZELK_CRONTAB, found, szLine) <= 0) {
            syslog(LOG_ERR, "%s (%d) Failed to set line in crontab (0x%x)", __FILE_NAME__,
                   __LINE__, YLIBCErrorGetCode());
            return -1;
        }
    } else if (where == 1 && ylib::lines::SetFound(ZELK_CRONTAB, found, nullptr) < 0) {
        syslog(LOG_ERR, "%s (%d) Failed to remove line in crontab (0x%x)", __FILE_NAME__,
               __LINE__, YLIBCErrorGetCode());
        return -1;
    }
    // The daemon reads root's system crontab only when no one else can
    // write it.
    if (::chmod(ZELK_CRONTAB, ZELK_CRONTAB_MODE) != 0 && szLine != nullptr) {
        // Reached only when a line was given; after a removal a failed chmod is passed over.
        syslog(LOG_ERR, "%s (%d) Failed to set mode of crontab", __FILE_NAME__, __LINE__);
        YLIB_SET_ERR(YLIB_ERR_WRITE);
        return -1;
    }
    if (blReload == 1)
        ylib::crontab::ReloadCrond();
    return 0;
}

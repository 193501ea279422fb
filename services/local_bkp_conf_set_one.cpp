/*
 * Stores one local backup set in the configuration. ZELKLocalBkpConfSetOne gives WriteSet the old
 * section name, the set's own name and a callback, and the callback runs FillLocal to turn the
 * struct into keys.
 */
#include "core/internal/log.h"
#include "services/internal/backup_conf.h"
#include "zelk_backup.h"

namespace ylib::backup {

bool FillLocal(const ZELKLOCALBKPCONF &s, YLIBSZHASH **keys)
{
    // Stops at the first key that cannot be put and returns false, so the table may then hold only
    // some of the keys.
    return PutText(keys, "dest_type", LocalDestName(s.destType)) &&
           PutText(keys, "dest_share", s.szDestShare) &&
           PutText(keys, "bkp_folders", s.szFolders) && PutText(keys, "bkp_apps", s.szApps) &&
           PutText(keys, "last_bkp_time", s.szLastBkpTime) &&
           PutText(keys, "last_bkp_result", s.szLastBkpResult) &&
           PutText(keys, "dest_id", s.szDestId) && PutNumber(keys, "incrbkp", s.incrBkp) &&
           PutNumber(keys, "maxConfVersion", s.maxConfVersion);
}

}  // namespace ylib::backup

int ZELKLocalBkpConfSetOne(const char *szOldSection, const ZELKLOCALBKPCONF *pSet)
{
    using namespace ylib::backup;
    if (pSet == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const ZELKLOCALBKPCONF &s = *pSet;
    // The callback holds the set by reference, so the caller's struct must stay unchanged until
    // WriteSet returns.
    return WriteSet(ZELK_LOCALBKP_CONF, ZELK_BKP_LOG_LOCAL, szOldSection, s.szSetName,
                    [&s](YLIBSZHASH **keys) { return FillLocal(s, keys); });
}

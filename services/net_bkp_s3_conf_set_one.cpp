/*
 * Writes one S3 backup record to its configuration file. After the null check, WriteSet gets the
 * file, the old section name, the record's set name and a callback that runs FillS3 to put the
 * fields into the key hash.
 */
#include "core/internal/log.h"
#include "services/internal/backup_conf.h"
#include "zelk_backup.h"

namespace ylib::backup {

// Stops at the first key that fails and gives false. "metadatabkp", "zelkeabkp", "dest_directory"
// and "task_id", which ZELKNetBkpS3ConfAlloc reads, are not put here.
bool FillS3(const ZELKNETBKPS3CONF &s, YLIBSZHASH **keys)
{
    // The secret key stays enciphered as stored.
    return PutText(keys, "accesskey", s.szAccessKey) && PutText(keys, "secretkey", s.szSecretKey) &&
           PutText(keys, "bucket_name", s.szBucket) &&
           PutText(keys, "last_bkp_time", s.szLastBkpTime) &&
           PutText(keys, "bkp_folders", s.szFolders) && PutText(keys, "bkp_apps", s.szApps) &&
           PutNumber(keys, "last_bkp_status", s.lastBkpStatus) && PutNumber(keys, "ssh", s.ssh) &&
           PutNumber(keys, "incrbkp", s.incrBkp) && PutNumber(keys, "RRS", s.rrs) &&
           PutNumber(keys, "maxConfVersion", s.maxConfVersion);
}

}  // namespace ylib::backup

int ZELKNetBkpS3ConfSetOne(const char *szOldSection, const ZELKNETBKPS3CONF *pSet)
{
    using namespace ylib::backup;
    if (pSet == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const ZELKNETBKPS3CONF &s = *pSet;
    return WriteSet(ZELK_NETBKPS3_CONF, ZELK_BKP_LOG_S3, szOldSection, s.szSetName,
                    [&s](YLIBSZHASH **keys) { return FillS3(s, keys); });
}

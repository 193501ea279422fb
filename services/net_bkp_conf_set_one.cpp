/*
 * Writes one network backup record to its configuration file as a set of keys. The public function
 * refuses a null record and hands WriteSet the file, the old section name, the record's set name
 * and a callback. That callback runs FillNet, which puts the fields into the key hash one by one
 * and reports whether all of them went in.
 */
#include "core/internal/log.h"
#include "services/internal/backup_conf.h"
#include "zelk_backup.h"

namespace ylib::backup {

// The puts are chained, so the first one that fails skips the rest and gives false. With the limit
// switched off, "bandwidthlimit" is written as 0 whatever bandwidthLimit holds.
bool FillNet(const ZELKNETBKPCONF &s, YLIBSZHASH **keys)
{
    const char *version = s.dataVersion == ZELK_NETBKP_DATA_V1   ? "nxo_3_0"
                          : s.dataVersion == ZELK_NETBKP_DATA_V2 ? "nxo_3_1"
                                                                 : nullptr;
    // An unknown version is logged but does not stop the write: "data_version" is left out and the
    // other keys are still put.
    if (version == nullptr)
        ZELKBackupLog(0, ZELK_BKP_LOG_NET, "%s:%d invalid data format", __FILE_NAME__, __LINE__);
    // The plain password, "metadatabkp", "zelkeabkp", "task_id" and
    // "dest_directory" are never written: they keep the old section's.
    return PutText(keys, "bkp_server", s.szServer) && PutText(keys, "bkp_ip", s.szServerIp) &&
           PutText(keys, "bkp_auth_user", s.szAuthUser) &&
           PutText(keys, "server_pass", s.szServerPass) &&
           PutText(keys, "last_bkp_time", s.szLastBkpTime) &&
           PutText(keys, "bkp_module", s.szModule) &&
           PutText(keys, "server_pass2", s.szServerPass2) &&
           PutText(keys, "bkp_folders", s.szFolders) && PutText(keys, "bkp_apps", s.szApps) &&
           PutText(keys, "last_bkp_user", s.szLastBkpUser) &&
           (version == nullptr || PutText(keys, "data_version", version)) &&
           PutNumber(keys, "last_bkp_status", s.lastBkpStatus) && PutNumber(keys, "ssh", s.ssh) &&
           PutNumber(keys, "data_compression", s.compression) &&
           PutNumber(keys, "server_type", s.serverType) &&
           PutNumber(keys, "blockbkp", s.blockBkp) && PutNumber(keys, "incrbkp", s.incrBkp) &&
           PutNumber(keys, "bandwidthlimit", s.blBandwidthLimit ? s.bandwidthLimit : 0) &&
           PutNumber(keys, "maxConfVersion", s.maxConfVersion);
}

}  // namespace ylib::backup

int ZELKNetBkpConfSetOne(const char *szOldSection, const ZELKNETBKPCONF *pSet)
{
    using namespace ylib::backup;
    if (pSet == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return -1;
    }
    const ZELKNETBKPCONF &s = *pSet;
    return WriteSet(ZELK_NETBKP_CONF, ZELK_BKP_LOG_NET, szOldSection, s.szSetName,
                    [&s](YLIBSZHASH **keys) { return FillNet(s, keys); });
}

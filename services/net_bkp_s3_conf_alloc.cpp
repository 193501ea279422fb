#include <cstdlib>
#include <memory>
#include <string>

#include "core/internal/log.h"
#include "services/internal/backup_conf.h"
#include "zelk_backup.h"

namespace {

struct S3SetDeleter {
    void operator()(ZELKNETBKPS3CONF *p) const { ZELKNetBkpS3ConfFree(p); }
};

} // namespace

ZELKNETBKPS3CONF *ZELKNetBkpS3ConfAlloc(const char *szSetName, YLIBSZHASH *pKeys)
{
    using namespace ylib::backup;
    if (!SetNameOk(szSetName) || pKeys == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    std::string hostMac;
    if (!HostMacId(ZELK_BKP_LOG_S3, &hostMac))
        return nullptr;
    std::unique_ptr<ZELKNETBKPS3CONF, S3SetDeleter> set(
        static_cast<ZELKNETBKPS3CONF *>(std::calloc(1, sizeof(ZELKNETBKPS3CONF))));
    if (!set) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    ZELKNETBKPS3CONF &s = *set;
    s.lastBkpStatus = Number(pKeys, "last_bkp_status", -1);
    s.ssh = Number(pKeys, "ssh", 0);
    s.incrBkp = Number(pKeys, "incrbkp", 0);
    s.metadataBkp = Number(pKeys, "metadatabkp", 1);
    s.eaBkp = Number(pKeys, "zelkeabkp", 1);
    s.rrs = Number(pKeys, "RRS", 0);
    s.maxConfVersion = Number(pKeys, "maxConfVersion", 1);
    const bool ok = CopyString(&s.szSetName, szSetName) &&
                    TakeString(&s.szAccessKey, pKeys, "accesskey") &&
                    TakeString(&s.szSecretKey, pKeys, "secretkey") &&
                    TakeString(&s.szLastBkpTime, pKeys, "last_bkp_time") &&
                    TakeString(&s.szBucket, pKeys, "bucket_name") &&
                    TakeString(&s.szFolders, pKeys, "bkp_folders") &&
                    TakeString(&s.szApps, pKeys, "bkp_apps") &&
                    TakeString(&s.szDestDir, pKeys, "dest_directory", hostMac.c_str()) &&
                    TakeString(&s.szTaskId, pKeys, "task_id", (hostMac + "_0").c_str());
    if (!ok) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    return set.release();
}

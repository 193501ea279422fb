/*
 * Builds an S3 backup record from a hash of keys. StartSet supplies the record and a host text,
 * the numbers and strings are then filled in, and EndSet turns the record and the success flag
 * into the returned pointer.
 */
#include <cstdlib>
#include <string>
#include <utility>

#include "services/internal/backup_conf.h"
#include "zelk_backup.h"

ZELKNETBKPS3CONF *ZELKNetBkpS3ConfAlloc(const char *szSetName, YLIBSZHASH *pKeys)
{
    using namespace ylib::backup;
    std::string hostMac;
    auto set = StartSet<ZELKNETBKPS3CONF, ZELKNetBkpS3ConfFree>(szSetName, pKeys,
                        ZELK_BKP_LOG_S3, &hostMac);
    if (!set)
        return nullptr;
    ZELKNETBKPS3CONF &s = *set;
    s.lastBkpStatus = Number(pKeys, "last_bkp_status", -1);
    s.ssh = Number(pKeys, "ssh", 0);
    s.incrBkp = Number(pKeys, "incrbkp", 0);
    s.metadataBkp = Number(pKeys, "metadatabkp", 1);
    s.eaBkp = Number(pKeys, "zelkeabkp", 1);
    s.rrs = Number(pKeys, "RRS", 0);
    s.maxConfVersion = Number(pKeys, "maxConfVersion", 1);
    // The chain stops at the first string that fails, and EndSet learns of it through ok. Two
    // defaults come from the host text: with hostMac "nas_01" they are "nas_01" for
    // "dest_directory" and "nas_01_0" for "task_id".
    const bool ok = CopyString(&s.szSetName, szSetName) &&
                    TakeString(&s.szAccessKey, pKeys, "accesskey") &&
                    TakeString(&s.szSecretKey, pKeys, "secretkey") &&
                    TakeString(&s.szLastBkpTime, pKeys, "last_bkp_time") &&
                    TakeString(&s.szBucket, pKeys, "bucket_name") &&
                    TakeString(&s.szFolders, pKeys, "bkp_folders") &&
                    TakeString(&s.szApps, pKeys, "bkp_apps") &&
                    TakeString(&s.szDestDir, pKeys, "dest_directory", hostMac.c_str()) &&
                    TakeString(&s.szTaskId, pKeys, "task_id", (hostMac + "_0").c_str());
    return EndSet(std::move(set), ok);
}

/*
 * Builds a local backup set from a table of keys. StartSet supplies the struct, numbers and texts
 * are then read from the table, and EndSet turns the set and the success flag into the returned
 * pointer.
 */
#include <cstdlib>
#include <string>
#include <utility>

#include "services/internal/backup_conf.h"
#include "zelk_backup.h"

ZELKLOCALBKPCONF *ZELKLocalBkpConfAlloc(const char *szSetName, YLIBSZHASH *pKeys)
{
    using namespace ylib::backup;
    // StartSet gets this string by address because the default task_id is built from it further
    // down, as hostMac followed by "_0".
    std::string hostMac;
    auto set = StartSet<ZELKLOCALBKPCONF, ZELKLocalBkpConfFree>(szSetName, pKeys,
                        ZELK_BKP_LOG_LOCAL, &hostMac);
    if (!set)
        return nullptr;
    ZELKLOCALBKPCONF &s = *set;
    s.destType = LocalDestType(Value(pKeys, "dest_type"));
    s.incrBkp = Number(pKeys, "incrbkp", 0);
    s.metadataBkp = Number(pKeys, "metadatabkp", 1);
    s.eaBkp = Number(pKeys, "zelkeabkp", 1);
    s.maxConfVersion = Number(pKeys, "maxConfVersion", 1);
    // The chain stops at the first copy that fails; the remaining text fields are then not filled
    // and EndSet receives false.
    const bool ok = CopyString(&s.szSetName, szSetName) &&
                    TakeString(&s.szDestId, pKeys, "dest_id") &&
                    TakeString(&s.szDestShare, pKeys, "dest_share") &&
                    TakeString(&s.szFolders, pKeys, "bkp_folders") &&
                    TakeString(&s.szApps, pKeys, "bkp_apps") &&
                    TakeString(&s.szLastBkpTime, pKeys, "last_bkp_time") &&
                    TakeString(&s.szLastBkpResult, pKeys, "last_bkp_result") &&
                    TakeString(&s.szDestDir, pKeys, "dest_directory", "LocalBackup") &&
                    TakeString(&s.szTaskId, pKeys, "task_id", (hostMac + "_0").c_str());
    return EndSet(std::move(set), ok);
}

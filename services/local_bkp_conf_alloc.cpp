#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/internal/log.h"
#include "services/internal/backup_conf.h"
#include "zelk_backup.h"

namespace {

struct LocalSetDeleter {
    void operator()(ZELKLOCALBKPCONF *p) const { ZELKLocalBkpConfFree(p); }
};

// "dest_type" by exact text.
int LocalDestType(const char *text)
{
    static constexpr const char *kNames[] = {"internal", "usb", "esata", "usbbkp", "esatabkp"};
    for (int i = 0; text != nullptr && i < 5; ++i)
        if (std::strcmp(text, kNames[i]) == 0)
            return i;
    return ZELK_LOCALBKP_DEST_NONE;
}

} // namespace

ZELKLOCALBKPCONF *ZELKLocalBkpConfAlloc(const char *szSetName, YLIBSZHASH *pKeys)
{
    using namespace ylib::backup;
    if (!SetNameOk(szSetName) || pKeys == nullptr) {
        YLIB_SET_ERR(YLIB_ERR_BAD_PARAM);
        return nullptr;
    }
    std::string hostMac;
    if (!HostMacId(ZELK_BKP_LOG_LOCAL, &hostMac))
        return nullptr;
    std::unique_ptr<ZELKLOCALBKPCONF, LocalSetDeleter> set(
        static_cast<ZELKLOCALBKPCONF *>(std::calloc(1, sizeof(ZELKLOCALBKPCONF))));
    if (!set) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    ZELKLOCALBKPCONF &s = *set;
    s.destType = LocalDestType(Value(pKeys, "dest_type"));
    s.incrBkp = Number(pKeys, "incrbkp", 0);
    s.metadataBkp = Number(pKeys, "metadatabkp", 1);
    s.eaBkp = Number(pKeys, "zelkeabkp", 1);
    s.maxConfVersion = Number(pKeys, "maxConfVersion", 1);
    const bool ok = CopyString(&s.szSetName, szSetName) &&
                    TakeString(&s.szDestId, pKeys, "dest_id") &&
                    TakeString(&s.szDestShare, pKeys, "dest_share") &&
                    TakeString(&s.szFolders, pKeys, "bkp_folders") &&
                    TakeString(&s.szApps, pKeys, "bkp_apps") &&
                    TakeString(&s.szLastBkpTime, pKeys, "last_bkp_time") &&
                    TakeString(&s.szLastBkpResult, pKeys, "last_bkp_result") &&
                    TakeString(&s.szDestDir, pKeys, "dest_directory", "LocalBackup") &&
                    TakeString(&s.szTaskId, pKeys, "task_id", (hostMac + "_0").c_str());
    if (!ok) {
        YLIB_SET_ERR(YLIB_ERR_NO_MEMORY);
        return nullptr;
    }
    return set.release();
}

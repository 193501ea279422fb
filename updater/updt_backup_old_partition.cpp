#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <syslog.h>

#include "updater/internal/flash_io.h"
#include "updater/internal/op_log.h"
#include "updater/internal/part_name.h"
#include "updt_flash.h"
#include "updt_patchinfo.h"
#include "updt_report.h"

namespace {

constexpr size_t kBackupChunk = 16384;
constexpr int kBackupProgressFrom = 30;
constexpr int kProgressStep = 5;

} // namespace

extern "C" int UPDTBackupOldPartition(const FISENTRY *pEntries, int nEntries)
{
    if (pEntries == nullptr || nEntries <= 0) {
        UPDT_LOG_OP("parameter error ");
        return -1;
    }
    const std::string dir = updt::BackupDir(__func__);
    if (dir.empty())
        return -1;
    // A fresh folder: copies of an earlier run must never mix with these.
    // It holds the only copy of the old flash, so only root may read it.
    UPDT_LOG_OP("reset the backup folder [%s]", dir.c_str());
    const int status = updt::RemoveBackupDir(dir);
    if (status != 0) {
        UPDT_LOG_OP("fail to remove [%s], status = %d", dir.c_str(), status);
        return -1;
    }
    if (::mkdir(dir.c_str(), 0700) != 0 || ::chmod(dir.c_str(), 0700) != 0) {
        UPDT_LOG_OP("fail to create [%s], errno = %d, %s", dir.c_str(), errno, strerror(errno));
        return -1;
    }

    for (int i = 0; i < nEntries; ++i) {
        // Only names of the board's table pass here, so the file name
        // stays inside the folder.
        const std::string name(pEntries[i].name, updt::FisEntryNameLength(pEntries[i]));
        const char *szDevice = SzUPDTGetDeviceByName(name.c_str());
        if (szDevice == nullptr) {
            UPDT_LOG_OP("fail to get device path");
            return -1;
        }
        const std::string file = dir + "/mtd_" + name;
        UPDT_LOG_OP("copy [%s] to [%s], bs=%zu", szDevice, file.c_str(), kBackupChunk);
        if (!updt::CopyWhole(__func__, szDevice, file, updt::CopyTo::NewFile, kBackupChunk))
            return -1;
        UPDTSetProgress(UPDT_STAGE_FLASH, kBackupProgressFrom + kProgressStep * i);
    }
    return 0;
}

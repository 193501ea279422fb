#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <syslog.h>

#include "core/internal/log.h"
#include "updater.h"
#include "updater/internal/disk_sync.h"
#include "updater/internal/flash_backup.h"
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

// A "b@ckup" left by an earlier run is the only copy of the flash as it was
// before that run began to rewrite it: it is kept and serves this run, as
// long as it holds a file for every entry.
bool KeptBackupCovers(const std::string &dir, const FISENTRY *pEntries, int nEntries)
{
    for (int i = 0; i < nEntries; ++i) {
        const std::string file = updt::BackupFileOf(dir, pEntries[i]);
        struct stat st;
        if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            syslog(LOG_ERR, "%s: the kept backup [%s] lacks [%s]", "UPDTBackupOldPartition",
                   dir.c_str(), file.c_str());
            return false;
        }
    }
    return true;
}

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
    if (updt::BackupDirExists(dir)) {
        // Never replaced: the flash may already hold part of the new
        // firmware, and a copy of that is no backup.
        if (!KeptBackupCovers(dir, pEntries, nEntries))
            return -1;
        UPDT_LOG_OP("keep the backup of an earlier run [%s]", dir.c_str());
        for (int i = 0; i < nEntries; ++i)
            UPDTSetProgress(UPDT_STAGE_FLASH, kBackupProgressFrom + kProgressStep * i);
        return 0;
    }

    // Built apart and renamed into place once whole and on the disk; what a
    // killed backup left there is only a part and goes first. It holds a
    // copy of the whole flash, so only root may read it.
    const std::string build = updt::BackupBuildDir(dir);
    UPDT_LOG_OP("build the backup in [%s]", build.c_str());
    const int status = updt::RemoveBackupDir(build);
    if (status != 0) {
        UPDT_LOG_OP("fail to remove [%s], status = %d", build.c_str(), status);
        return -1;
    }
    if (::mkdir(build.c_str(), 0700) != 0 || ::chmod(build.c_str(), 0700) != 0) {
        UPDT_LOG_OP("fail to create [%s], errno = %d, %s", build.c_str(), errno, strerror(errno));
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
        const std::string file = updt::BackupFileOf(build, pEntries[i]);
        UPDT_LOG_OP("copy [%s] to [%s], bs=%zu", szDevice, file.c_str(), kBackupChunk);
        if (!updt::CopyWhole(__func__, szDevice, file, updt::CopyTo::NewFile, kBackupChunk))
            return -1;
        UPDTSetProgress(UPDT_STAGE_FLASH, kBackupProgressFrom + kProgressStep * i);
    }
    if (!updt::SyncPath(__func__, build))
        return -1;
    if (std::rename(build.c_str(), dir.c_str()) != 0) {
        UPDT_LOG_OP("fail to rename [%s] to [%s], errno = %d, %s", build.c_str(), dir.c_str(), errno,
                    strerror(errno));
        return -1;
    }
    return updt::SyncPath(__func__, gszPatchDir) ? 0 : -1;
}

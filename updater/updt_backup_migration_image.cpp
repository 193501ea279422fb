/*
 * Copies the files that ZELKSystemPatchFileGet names into a patch folder on the disk's root, which
 * is mounted at UPDT_TMP_ROOT for the duration. Backup validates the list of names, mounts, checks
 * the room, resets the folder, copies and syncs, and the first step that fails ends it.
 * UPDTBackupMigrationImage then unmounts, whether Backup succeeded or not.
 */
#include <string>

#include "core/internal/log.h"
#include "updater/internal/disk_root.h"
#include "updater/internal/disk_sync.h"
#include "updt_analysis.h"
#include "updt_archive.h"
#include "ylib_volume.h"

namespace {

constexpr const char *kPatchFolder = "/.zelk/patch";
constexpr unsigned kNamesSize = 576;

int Backup()
{
    char szNames[kNamesSize] = {};
    int nFiles = 0;
    int rc = ZELKSystemPatchFileGet(szNames, sizeof szNames, &nFiles);
    if (rc != 0) {
        YLOG_ERR("fail to get system patch file names");
        return rc;
    }
    // The table holds at most this many slots.
    if (nFiles < 0 || static_cast<unsigned>(nFiles) > kNamesSize / UPDT_PATCH_FILE_SLOT) {
        YLOG_ERR("fail to get system patch file names");
        return -1;
    }
    if ((rc = updt::MountDiskRoot()) != 0) return rc;

    const std::string target = std::string(UPDT_TMP_ROOT) + kPatchFolder;
    // Checked before the folder is reset, so a lack of room leaves the folder as it was.
    if ((rc = UPDTCheckMigrationSpace(nFiles, szNames, UPDT_TMP_ROOT)) != 0) {
        YLOG_ERR("not enough space for backup zelk image.");
        return rc;
    }
    if ((rc = UPDTResetFolder(target.c_str())) != 0) {
        YLOG_ERR("fail to make zelk boot folder (%s).", target.c_str());
        return rc;
    }
    if ((rc = UPDTCopyPatchFiles(nFiles, szNames, target.c_str())) != 0) {
        YLOG_ERR("fail to back up image to %s", target.c_str());
        return rc;
    }
    // A finished copy may still sit in the page cache; success is reported only after the sync.
    if (!updt::SyncFileSystemOf("UPDTBackupMigrationImage", target)) {
        YLOG_ERR("fail to back up image to %s", target.c_str());
        return -1;
    }
    YLOG_ERR("successfully backup image for System Migration in path (%s).", target.c_str());
    return 0;
}

} // namespace

extern "C" int UPDTBackupMigrationImage(void)
{
    const int rc = Backup();
    UPDTUmountRoot(UPDT_TMP_ROOT);
    return rc;
}

/*
 * Removes the backup folder named by BackupDir; an empty name ends the call, and a failed removal
 * is only logged.
 */
#include "core/internal/log.h"
#include "updater/internal/flash_io.h"
#include "updt_flash.h"

extern "C" void UPDTRemoveBackup(void)
{
    const std::string dir = updt::BackupDir(__func__);
    if (dir.empty())
        return;
    const int status = updt::RemoveBackupDir(dir);
    if (status != 0)
        YLOG_ERR("fail to remove %s [%d]", dir.c_str(), status);
}

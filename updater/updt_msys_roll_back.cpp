#include <cstdint>
#include <string>
#include <syslog.h>

#include "updater/internal/erase_blocks.h"
#include "updater/internal/flash_io.h"
#include "updater/internal/msys_flash.h"
#include "updater/internal/op_log.h"
#include "updater/internal/part_name.h"
#include "updt_flash.h"
#include "updt_patchinfo.h"

extern "C" int UPDTMSysRollBack(const FISENTRY *pEntries, int nEntries, int fRepartitioned)
{
    const int rows = updt::MsysRows();
    if (pEntries == nullptr || nEntries <= 0 || nEntries < rows) {
        UPDT_LOG_OP("parameter error ");
        return -1;
    }
    const std::string backupDir = updt::BackupDir(__func__);
    if (backupDir.empty())
        return -1;
    if (fRepartitioned == 1) {
        // The old layout first: a backup only fits the partition it came from.
        uint32_t blocks[UPDT_MSYS_PARTITIONS] = {};
        for (int i = 0; i < rows; ++i)
            blocks[i] =
                static_cast<uint32_t>(updt::BlocksNeeded(pEntries[i].size, UPDT_MSYS_BLOCK_SIZE));
        if (UPDTMSysFormat(blocks, rows) != 0)
            return -1;
    }
    // Every partition gets its try: one that cannot be restored must not
    // leave the others with the new firmware.
    bool allRestored = true;
    for (int i = 0; i < rows; ++i) {
        // Only names of the board's table, as the backup took them, so the
        // file stays inside the folder.
        const std::string name(pEntries[i].name, updt::FisEntryNameLength(pEntries[i]));
        if (SzUPDTGetDeviceByName(name.c_str()) == nullptr) {
            UPDT_LOG_OP("unknown partition name [%s]", name.c_str());
            allRestored = false;
        } else if (!updt::MsysRewritePartition(__func__, i, name.c_str(),
                                               backupDir + "/mtd_" + name)) {
            allRestored = false;
        }
    }
    return allRestored ? 0 : -1;
}

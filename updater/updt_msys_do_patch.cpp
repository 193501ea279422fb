/*
 * Writes the new firmware to the flash from the rows of gPatchInfo, whose balance and update flag
 * must be set beforehand. If a row is short of blocks, the sizes are adjusted and the flash is
 * formatted with a new layout first. Then the rows are written in order, each from its image or,
 * lacking one, from the backup. The caller learns through pfRepartitioned whether a roll-back must
 * also restore the old layout.
 */
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <syslog.h>

#include "core/internal/log.h"
#include "updater.h"
#include "updater/internal/erase_blocks.h"
#include "updater/internal/flash_io.h"
#include "updater/internal/msys_flash.h"
#include "updater/internal/op_log.h"
#include "updt_flash.h"
#include "updt_patchinfo.h"

namespace {

std::string ImagePath(const PATCHINFO &row)
{
    // A row without a file gives just the folder and a slash, which Exists turns down because a
    // folder is no regular file.
    return std::string(gszPatchDir) + "/" + (row.file ? row.file : "");
}

bool Exists(const std::string &path)
{
    struct stat st;
    // stat follows symbolic links, so a link to a regular file counts as existing.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

extern "C" int UPDTMSysDoPatch(const FISENTRY *pEntries, int nEntries, int *pfRepartitioned)
{
    const int rows = updt::MsysRows();
    if (pEntries == nullptr || nEntries <= 0 || nEntries < rows || pfRepartitioned == nullptr) {
        UPDT_LOG_OP("parameter error ");
        return -1;
    }
    *pfRepartitioned = 0;
    if (UPDTIsResizeNeeded(gPatchInfo, rows) == 1) {
        UPDT_LOG_OP("NEED RE-PARTITION!!");
        // A re-partition rewrites every partition; without a backup each
        // one needs its image.
        if (gblGroupUpdate) {
            // Looked up before the sizes are adjusted and the flash is formatted, so a missing
            // image ends the update while the old layout is still in place.
            for (int i = 0; i < rows; ++i) {
                const std::string image = ImagePath(gPatchInfo[i]);
                if (!Exists(image)) {
                    UPDT_LOG_OP("failed to update. [%s] does not exist", image.c_str());
                    return -1;
                }
            }
        }
        if (ErrUPDTAdjustPartitionSize(gPatchInfo, rows) == -1) {
            UPDT_LOG_OP("fail to resize");
            return -1;
        }
        // Taken from the row sizes after the adjustment; counting them earlier would lay out the
        // old sizes again.
        uint32_t blocks[UPDT_MSYS_PARTITIONS] = {};
        for (int i = 0; i < rows; ++i)
            blocks[i] =
                static_cast<uint32_t>(updt::BlocksNeeded(gPatchInfo[i].size, UPDT_MSYS_BLOCK_SIZE));
        // Set before the format: once it has begun, the old layout is gone
        // whether or not the new one is laid out, and only the roll-back can
        // bring it back.
        *pfRepartitioned = 1;
        // UPDTMSysFormat accepts exactly UPDT_MSYS_PARTITIONS counts, so the table must have that
        // many rows to get past this call.
        if (UPDTMSysFormat(blocks, rows) != 0) {
            UPDT_LOG_OP("fail to resize");
            return -1;
        }
    }

    for (int i = 0; i < rows; ++i) {
        const PATCHINFO &row = gPatchInfo[i];
        const char *szPart = row.part ? row.part : "";
        // After a re-partition the flag no longer matters: a partition whose content was to be
        // kept lost it in the format and has to be written again too.
        if (row.fneedupdate != 1 && !*pfRepartitioned) {
            syslog(LOG_ERR, "%s: skip updating [%s]", __func__, szPart);
            continue;
        }
        std::string source = ImagePath(row);
        if (row.file == nullptr || !Exists(source)) {
            const std::string backupDir = updt::BackupDir(__func__);
            if (backupDir.empty())
                return -1;
            // The backup file is named after the partition, the same "mtd_" name that
            // UPDTMSysRollBack reads.
            source = backupDir + "/mtd_" + szPart;
        }
        // Ends at the first failure; the rows before it already hold their new content, and
        // undoing that is left to the caller.
        if (!updt::MsysRewritePartition(__func__, i, szPart, source))
            return -1;
    }
    return 0;
}

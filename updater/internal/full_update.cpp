#include "updater/internal/full_update.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <algorithm>
#include <vector>
#include <unistd.h>

#include "core/internal/fd.h"
#include "core/internal/log.h"
#include "updater/internal/boot_loader.h"
#include "updater/internal/conf_steps.h"
#include "updater/internal/flash_backup.h"
#include "updater/internal/flash_io.h"
#include "updater/internal/terminal_report.h"
#include "updater.h"
#include "updt_analysis.h"
#include "updt_archive.h"
#include "updt_board.h"
#include "updt_confstep.h"
#include "updt_flash.h"
#include "updt_patchinfo.h"
#include "updt_report.h"
#include "zelk_mtd.h"

namespace updt {

namespace {

static_assert(sizeof(FISENTRY) == ZELK_FIS_ENTRY_SIZE, "one FIS entry per 256 bytes of directory");

constexpr const char *kPatchSubdir = "upd@te";
constexpr const char *kSystemVersionFile = "/etc.defaults/VERSION";

// What the run keeps from stage to stage.
struct Run {
    int code = 0;
    char stage = UPDT_STAGE_START;
    ylib::UniqueFd cwd;  // the starting directory, kept for the return
    std::unique_ptr<FISENTRY[]> fis;
    int nEntries = 0;
    UPDTVERSION version{};
    char szOldMtu[UPDT_MTU_TEXT_SIZE] = "";
    bool mtuChanged = false;

    void Progress(char chStage, int nPercent)
    {
        stage = chStage;
        UPDTSetProgress(chStage, nPercent);
    }
};

// How the stages end: straight to the clean-up, or through the roll-back.
enum class Leave { CleanUp, RollBack };

void SelectBoard()
{
    gblTinlet = BlZELKIsTinlet() != 0;
    if (gblTinlet) {
        std::snprintf(gszDevMtdPartition, sizeof gszDevMtdPartition, "%s", "/dev/mtd5");
        std::memcpy(gPatchInfo, gPatchInfoTinlet, sizeof gPatchInfo);
        std::memcpy(gPartDevice, gPartDeviceTinlet, sizeof gPartDevice);
        gnPartitions = UPDT_PARTITIONS_TINLET;
        YLOG_ERR("This is tinlet, gszDevMtdPartition=[%s]", gszDevMtdPartition);
    } else {
        std::snprintf(gszDevMtdPartition, sizeof gszDevMtdPartition, "%s", "/dev/mtd7");
        std::memcpy(gPatchInfo, gPatchInfoFull, sizeof gPatchInfo);
        std::memcpy(gPartDevice, gPartDeviceFull, sizeof gPartDevice);
        gnPartitions = UPDT_PARTITIONS_FULL;
        YLOG_ERR("This is not tinlet, gszDevMtdPartition=[%s]", gszDevMtdPartition);
    }
}

// The patch directory is the folder of the program's own path, or the
// volume's "upd@te" folder for a program started without a path. A folder
// that does not fit the buffer is refused, never cut.
bool SetPatchDir(const char *szProgram)
{
    const char *pSlash = std::strrchr(szProgram, '/');
    int cch;
    if (pSlash == nullptr)
        cch = std::snprintf(gszPatchDir, sizeof gszPatchDir, "%s/%s", gszVolume, kPatchSubdir);
    else
        cch = std::snprintf(gszPatchDir, sizeof gszPatchDir, "%.*s",
                            static_cast<int>(pSlash - szProgram), szProgram);
    if (cch < 0 || static_cast<size_t>(cch) >= sizeof gszPatchDir) {
        gszPatchDir[0] = '\0';
        YLOG_ERR("the patch directory of [%s] is longer than %zu characters", szProgram,
                 sizeof gszPatchDir - 1);
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

// Reads the FIS directory into run.fis: measure, allocate, read. False
// with run.code set when it fails.
bool ReadFisDirectory(Run &run)
{
    int cbSize = 0;
    if (ZELKMTDGetPartitionInfo(gszDevMtdPartition, nullptr, 0, &cbSize) < 0 || cbSize <= 0) {
        YLOG_ERR("fail to get partition info");
        run.code = UPDT_RESULT_FIS_READ;
        return false;
    }
    const size_t nSlots = (static_cast<size_t>(cbSize) + sizeof(FISENTRY) - 1) / sizeof(FISENTRY);
    run.fis.reset(new (std::nothrow) FISENTRY[nSlots]);
    if (!run.fis) {
        YLOG_ERR("malloc fail, errno = %d, %s", ENOMEM, strerror(ENOMEM));
        run.code = UPDT_RESULT_NO_ROOM;
        return false;
    }
    std::memset(run.fis.get(), 0, nSlots * sizeof(FISENTRY));
    const int nEntries = ZELKMTDGetPartitionInfo(gszDevMtdPartition, run.fis.get(),
                                                 static_cast<int>(nSlots * sizeof(FISENTRY)), &cbSize);
    if (nEntries < 0) {
        YLOG_ERR("fail to get partition info");
        run.code = UPDT_RESULT_FIS_READ;
        return false;
    }
    run.nEntries = nEntries;
    YLOG_ERR("number of partitions = [%d]", nEntries);
    for (int i = 0; i < nEntries; ++i) {
        const FISENTRY &e = run.fis[i];
        YLOG_ERR("[%.*s]  0x%08lX  0x%08lX  0x%08lX\n", ZELK_FIS_NAME_SIZE, e.name,
                 static_cast<unsigned long>(e.flash_base), static_cast<unsigned long>(e.size),
                 static_cast<unsigned long>(e.data_length));
    }
    return true;
}

// A "b@ckup" that an earlier run left (killed half-way, or kept by a
// failed roll-back) holds the flash as it was before that run changed it;
// the directory on the flash may already describe part of the new layout.
// This run then plans, backs up and rolls back from the directory in the
// backup, so its plan is the one the backup belongs to. False when a
// backup folder is there but cannot be used: it is left alone.
bool AdoptKeptBackup(Run &run)
{
    const std::string dir = BackupDir("UPDTBackupOldPartition");
    if (dir.empty() || !BackupDirExists(dir))
        return true;
    std::vector<FISENTRY> old;
    if (!LoadBackedUpDirectory(dir, run.fis.get(), run.nEntries, old)) {
        YLOG_ERR("the backup folder %s of an earlier run cannot be used; it is kept", dir.c_str());
        return false;
    }
    std::unique_ptr<FISENTRY[]> copy(new (std::nothrow) FISENTRY[old.size()]);
    if (!copy)
        return false;
    std::copy(old.begin(), old.end(), copy.get());
    run.fis = std::move(copy);
    run.nEntries = static_cast<int>(old.size());
    YLOG_ERR("using the backup of an earlier run in %s (%d partitions)", dir.c_str(), run.nEntries);
    return true;
}

// The stages from the change into the patch directory to the end of a
// successful run.
Leave RunStages(Run &run, const char *szProgram, bool blNoMtdUpdate, bool blSkipAnalysis)
{
    if (!SetPatchDir(szProgram) || chdir(gszPatchDir) != 0) {
        YLOG_ERR("fail to chdir, errno = %d, %s", errno, strerror(errno));
        run.code = UPDT_RESULT_CHDIR;
        return Leave::CleanUp;
    }
    if (getcwd(gszPatchDir, sizeof gszPatchDir) == nullptr) {
        // Every later stage forms its paths from this folder: without its
        // absolute form the run cannot go on.
        YLOG_ERR("fail to get the current directory, errno = %d, %s", errno, strerror(errno));
        gszPatchDir[0] = '\0';
        run.code = UPDT_RESULT_CHDIR;
        return Leave::CleanUp;
    }
    run.Progress(UPDT_STAGE_START, 10);

    if (!gblGroupUpdate && !blSkipAnalysis) {
        run.code = UPDTAnalyzePatch(gblNetworkInstall, &run.version);
        if (run.code != 0) {
            YLOG_ERR("fail to analyze, error = %d, %s", run.code, strerror(errno));
            return Leave::CleanUp;
        }
        run.Progress(UPDT_STAGE_START, 100);
    }

    if (UPDTSetEth0SafeMTU(run.szOldMtu, sizeof run.szOldMtu) == 1) run.mtuChanged = true;
    if (UPDTAllocMtdBuffer() < 0) {
        run.code = UPDT_RESULT_MTD_BUFFER;
        return Leave::CleanUp;
    }

    run.Progress(UPDT_STAGE_FLASH, 0);
    if (ZELKRedBootUpdCheckAndApply() != 0) {
        YLOG_ERR("fail to check if the uboot update is needed");
        run.code = UPDT_RESULT_PATCH_RECORDS;
        return Leave::CleanUp;
    }

    if (!blNoMtdUpdate) {
        if (!ReadFisDirectory(run)) return Leave::CleanUp;

        if (!gblGroupUpdate && !AdoptKeptBackup(run)) {
            run.code = UPDT_RESULT_BACKUP;
            return Leave::CleanUp;
        }

        run.Progress(UPDT_STAGE_FLASH, 10);
        switch (InitPatchInfo(run.fis.get(), run.nEntries)) {
        case PatchPlan::Made:
            break;
        case PatchPlan::BootLoaderCopyShort:
            // A failed write of the boot loader's partition, before any
            // partition was touched: nothing to roll back (a backup an
            // earlier run left stays for the next run).
            YLOG_ERR("fail to patch new binaries!!");
            run.code = UPDT_RESULT_FLASH;
            return Leave::CleanUp;
        case PatchPlan::Failed:
            YLOG_ERR("fail to initialize patch info ");
            run.code = UPDT_RESULT_PATCH_RECORDS;
            return Leave::CleanUp;
        }
        run.Progress(UPDT_STAGE_FLASH, 20);

        if (!gblGroupUpdate && UPDTBackupOldPartition(run.fis.get(), run.nEntries) < 0) {
            // Nothing is written yet: no roll-back, and the backup stays.
            YLOG_ERR("fail to backup old patch info ");
            run.code = UPDT_RESULT_BACKUP;
            return Leave::CleanUp;
        }

        run.Progress(UPDT_STAGE_FLASH, 60);
        if (UPDTDoPatch(run.fis.get(), run.nEntries) < 0) {
            YLOG_ERR("fail to patch new binaries!!");
            run.code = UPDT_RESULT_FLASH;
            return Leave::RollBack;
        }
        run.Progress(UPDT_STAGE_FLASH, 100);
    }

    run.Progress(UPDT_STAGE_ARCHIVE, 0);
    if (!gblGroupUpdate && !blSkipAnalysis) {
        if (UPDTMoveUpgradeFiles(gszPatchDir, gszVolume) < 0) {
            YLOG_ERR("Fail to move/extract hda1 and packages!!");
            run.code = UPDT_RESULT_MOVE_ARCHIVE;
            return Leave::RollBack;
        }
        // A system migration only finds these copies handy; the update
        // does not depend on them.
        UPDTBackupMigrationImage();
    }
    if (!gblNetworkInstall) {
        // The stored configuration is brought up to date on a best-effort
        // basis: the new firmware is already in flash, and many steps
        // report what they found as a failure. A file a step could not
        // write (a full disk, an I/O error) is no such outcome: the update
        // fails, its flash new and verified (the backup goes), each file
        // whole, old or new; the next run finishes the steps.
        bool writeFailed = false;
        ConfigUpgrade(kSystemVersionFile, "all", 0, gConfStepTableA, gConfStepTableB, &writeFailed);
        if (writeFailed) {
            YLOG_ERR("fail to write the upgraded configuration; the flash holds the new firmware");
            run.code = UPDT_RESULT_CONFIG;
            UPDTRemoveBackup();
            return Leave::CleanUp;
        }
    }

    run.Progress(UPDT_STAGE_ARCHIVE, 100);
    run.Progress(UPDT_STAGE_DONE, 0);
    YLOG_ERR("%s", UPDT_LOG_DONE);
    UPDTUpdateLogAppend(UPDT_LOG_DONE);
    UPDTRemoveBackup();
    return Leave::CleanUp;
}

void RollBack(Run &run)
{
    if (gblGroupUpdate) {
        // A group update made no backup; one that is there was left by an
        // earlier run and still holds the only copy of its old flash.
        if (BackupDirExists(BackupDir("UPDTRemoveBackup")))
            YLOG_ERR("keeping %s/%s: the flash is not verified", gszPatchDir, UPDT_BACKUP_DIR);
        return;
    }
    if (UPDTRollBack(run.fis.get(), run.nEntries) < 0) {
        // The backup is then the only copy of the old flash: keep it.
        YLOG_ERR("UPDTRollBack() fail");
        YLOG_ERR("keeping %s/%s: it holds the only copy of the old flash", gszPatchDir,
                 UPDT_BACKUP_DIR);
        return;
    }
    UPDTRemoveBackup();
}

void CleanUp(Run &run)
{
    if (UPDTFreeMtdBuffer() < 0) run.code = UPDT_RESULT_MTD_BUFFER;
    if (run.mtuChanged) UPDTRestoreEth0MTU(run.szOldMtu);
    run.fis.reset();
    if (fchdir(run.cwd.Get()) != 0) {
        YLOG_ERR("fail to return to the starting directory, errno = %d, %s", errno, strerror(errno));
        run.code = UPDT_RESULT_RETURN_CWD;
    }
    run.cwd.Reset();
}

} // namespace

int RunFullUpdate(const char *szProgram, bool blNoMtdUpdate, bool blSkipAnalysis)
{
    Run run;
    if (!blNoMtdUpdate) SelectBoard();

    run.cwd.Reset(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!run.cwd.Valid()) {
        YLOG_ERR("fail to open current directory. errno=%d, %s", errno, strerror(errno));
        run.code = UPDT_RESULT_OPEN_CWD;
    } else {
        if (RunStages(run, szProgram, blNoMtdUpdate, blSkipAnalysis) == Leave::RollBack) RollBack(run);
        CleanUp(run);
    }

    if (run.code != 0) {
        char szText[64];
        std::snprintf(szText, sizeof szText, UPDT_LOG_FAILED_FMT, run.code);
        YLOG_ERR("%s", szText);
        UPDTUpdateLogAppend(szText);
    }
    UPDTSetProgress(run.stage, -run.code);
    TellResult(RunMode::FullUpdate, run.stage, run.code);
    return run.code;
}

} // namespace updt

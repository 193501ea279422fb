/* Flash backup, rewrite and roll-back, the patch's boot-loader script, the
 * shell-command runner and the removal of the backup folder. */
#ifndef UPDT_FLASH_H
#define UPDT_FLASH_H

#include <stddef.h>
#include <stdint.h>

#include "zelk_mtd.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Backup folder in the patch directory, one file "mtd_<name>" per entry. */
#define UPDT_BACKUP_DIR "b@ckup"
/* The patch's boot-loader script. */
#define UPDT_BOOT_SCRIPT "uboot_do_upd.sh"

/* Byte counters of the rewrite progress (each byte written and read back). */
extern uint64_t gullFlashTotal;
extern uint64_t gullFlashDone;

/* 0 when the command ran and exited with 0; -1 otherwise (logged). */
int UPDTExecute(const char *szCmd);
/* Runs the patch's boot-loader script when there is one. 0; the negative
 * result of system() when the shell cannot be started. */
int ZELKRedBootUpdCheckAndApply(void);
/* Copies every partition of the FIS directory into the backup folder. 0; -1. */
int UPDTBackupOldPartition(const FISENTRY *pEntries, int nEntries);
/* Rewrites each partition marked in gPatchInfo, with verification. 0; -1. */
int UPDTDoPatch(const FISENTRY *pEntries, int nEntries);
/* Writes llLength bytes of the image to the device in cbChunk pieces. 0; -1. */
int UPDTCopyFile(const char *szImage, const char *szDevice, int64_t llLength, size_t cbChunk);
/* Compares the image with the first bytes of the device. 0; -1. */
int UPDTVerifyFile(const char *szImage, const char *szDevice, int64_t llLength, size_t cbChunk);
/* Restores every rewritten partition from the backup folder. 0; -1 at the
 * first failure. */
int UPDTRollBack(const FISENTRY *pEntries, int nEntries);
/* Removes the backup folder (a failure is logged). */
void UPDTRemoveBackup(void);

#ifdef __cplusplus
}
#endif

#endif

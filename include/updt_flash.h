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

/* Variant for a board whose whole flash is one device: its 8 partitions
 * are "/dev/mtd0" to "/dev/mtd7" in board order, laid out by that board's
 * kernel in blocks of 16384 bytes on "/dev/mtd0". */
#define UPDT_MSYS_DEVICE      "/dev/mtd0"
#define UPDT_MSYS_PARTITIONS  8
#define UPDT_MSYS_FLASH_UNITS 967u
#define UPDT_MSYS_BLOCK_SIZE  16384u

/* That kernel's layout requests. Their numbers carry the size of one 32-bit
 * word, as its kernel defines them, although the partition request hands
 * over 8 block counts and the layout request fills 8 pairs {length, data
 * length} (64 bytes). */
#define ZELK_MTD_MSYS_FORMAT     _IOW('M', 24, uint32_t) /* the flash units */
#define ZELK_MTD_MSYS_PARTITION  _IOW('M', 25, uint32_t) /* uint32_t[8] block counts */
#define ZELK_MTD_MSYS_GET_LAYOUT _IOR('M', 26, uint32_t) /* uint32_t[16] */

/* Reads the layout into 8 FIS-shaped entries in board order (name of the
 * board row, flash address = sum of the earlier lengths, length, data
 * length). 8; -1. */
int UPDTMSysGetPartitionInfo(FISENTRY *pEntries);
/* Fills the board rows of gPatchInfo from the entries of the same position
 * and the image files of the current directory. 0; -1. */
int UPDTMSysInitPatchInfo(const FISENTRY *pEntries, int nEntries);
/* Formats the flash into its units and lays out nBlocks (8) partitions of
 * these sizes in blocks. 0; -1. */
int UPDTMSysFormat(const uint32_t *pBlocks, int nBlocks);
/* Rewrites the marked partitions, or re-partitions the flash when one is
 * short and then rewrites every partition (its image, else its backup);
 * *pfRepartitioned tells the roll-back whether the layout changed. 0; -1. */
int UPDTMSysDoPatch(const FISENTRY *pEntries, int nEntries, int *pfRepartitioned);
/* Re-creates the old layout when it was changed, then copies every backup
 * back. 0; -1 when a partition could not be restored. */
int UPDTMSysRollBack(const FISENTRY *pEntries, int nEntries, int fRepartitioned);

#ifdef __cplusplus
}
#endif

#endif

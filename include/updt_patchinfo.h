/* Flash partition records of the updater: the two board tables, the
 * per-partition PATCHINFO records built from the FIS directory and the
 * patch's image files, the boot-loader checksum test and the adjustment of
 * partition extents when an image no longer fits. */
#ifndef UPDT_PATCHINFO_H
#define UPDT_PATCHINFO_H

#include <stdint.h>

#include "zelk_mtd.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Rows of gPatchInfo and gPartDevice: the board's rows first, then rows
 * that are all zero (a row without a name, or without a device, ends them). */
#define UPDT_PARTITION_ROWS 9
/* Board rows of the two board classes. */
#define UPDT_PARTITIONS_FULL   8
#define UPDT_PARTITIONS_TINLET 6
/* Size of each text that UPDTGetCksum fills in. */
#define UPDT_CKSUM_TEXT_SIZE 16

/* The flash stage's record of one partition. */
typedef struct _PATCHINFO {
    const char *part;      /* partition name, as in the FIS directory */
    const char *file;      /* image file name in the patch directory */
    uint32_t start;        /* flash address of the partition */
    uint32_t datalen;      /* bytes to write (the image's size, or the entry's data length when kept) */
    uint32_t size;         /* length of the partition in bytes */
    int32_t balance;       /* spare erase blocks; negative when the image does not fit */
    int32_t adjust;        /* erase blocks gained (positive) or given away (negative) */
    int32_t fneedupdate;   /* 1: the partition is resized and rewritten */
} PATCHINFO;

/* One row of a board's partition-to-device table. */
typedef struct _UPDTPARTDEVICE {
    const char *part;      /* partition name */
    const char *device;    /* its MTD device; NULL ends the table */
} UPDTPARTDEVICE;

/* The live tables, filled from one pair of templates by the board class. */
extern PATCHINFO gPatchInfo[UPDT_PARTITION_ROWS];
extern UPDTPARTDEVICE gPartDevice[UPDT_PARTITION_ROWS];
/* Templates of the two board classes (copy a whole template over the live
 * table: the rows after the board's are zero). */
extern const PATCHINFO gPatchInfoFull[UPDT_PARTITION_ROWS];
extern const UPDTPARTDEVICE gPartDeviceFull[UPDT_PARTITION_ROWS];
extern const PATCHINFO gPatchInfoTinlet[UPDT_PARTITION_ROWS];
extern const UPDTPARTDEVICE gPartDeviceTinlet[UPDT_PARTITION_ROWS];

/* Erase size of the FIS directory's device, set by UPDTInitPatchInfo; every
 * block computation of the flash stage uses it. */
extern uint32_t gEraseBlockSize;

/* Device of a partition (name compared ignoring ASCII case), or NULL. */
const char *SzUPDTGetDeviceByName(const char *szName);
/* Index of the first of nEntries entries with that name (ignoring case), or -1. */
int GetIdxByName(const char *szName, const FISENTRY *pEntries, int nEntries);
/* Fills the gnPartitions board rows of gPatchInfo from the FIS directory and
 * the image files of the current directory. 0; -1. */
int UPDTInitPatchInfo(const FISENTRY *pEntries, int nEntries);
/* Keeps a partition as it is in flash (no rewrite). 0. */
int UPDTKeepPartitionInfo(PATCHINFO *pRow, const FISENTRY *pEntry);
/* 1 when the boot-loader image differs from what "/dev/mtd<nMtd>" holds;
 * 0 unchanged or unknown; -1 the device's checksum cannot be read; a
 * positive exit status when the image cannot be copied. */
int UPDTIsBootLoaderChanged(const PATCHINFO *pRow, int nMtd);
/* Checksum and byte count of a file as "/usr/bin/cksum" prints them, into
 * two buffers of UPDT_CKSUM_TEXT_SIZE bytes each. 0; -1. */
int UPDTGetCksum(const char *szPath, char *szCksum, char *szLength);
/* 1 when one of the first nRows rows has a negative balance, else 0. */
int UPDTIsResizeNeeded(const PATCHINFO *pRows, int nRows);
/* Gives every short partition the erase blocks it lacks from the movable
 * partitions with the most spare blocks and recomputes the extents. 0; -1. */
int ErrUPDTAdjustPartitionSize(PATCHINFO *pRows, int nRows);
/* 1 for the partitions that never move or change size, else 0. */
int UPDTIsFixedPartition(const char *szName);
/* Locks (fLock 1) or unlocks every partition of gPartDevice but the boot
 * loader settings and the FIS directory. 0; -1 at the first failure. */
int UPDTLockAll(int fLock);
int UPDTLockFlash(void);
int UPDTUnlockFlash(void);

#ifdef __cplusplus
}
#endif

#endif

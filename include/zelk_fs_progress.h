/* Progress files of long storage jobs (file-system growth and creation, disk
 * copies), file-system type bits, and the known partition layouts of the
 * appliance's data disks. Nothing here writes a file. */
#ifndef ZELK_FS_PROGRESS_H
#define ZELK_FS_PROGRESS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Type bits, by exact file-system name. */
#define ZELK_FS_BIT_REISERFS 0x001
#define ZELK_FS_BIT_VFAT 0x002
#define ZELK_FS_BIT_EXT3 0x004
#define ZELK_FS_BIT_EXT4 0x008
#define ZELK_FS_BIT_NTFS 0x010
#define ZELK_FS_BIT_CIFS 0x020
#define ZELK_FS_BIT_HFSPLUS 0x040
#define ZELK_FS_BIT_ISO9660 0x080
#define ZELK_FS_BIT_UDF 0x100

/* Layout kinds: data disks with a Linux system and a swap partition, and
 * disks whose partitions are RAID members. */
#define ZELK_LAYOUT_KIND_DATA 0
#define ZELK_LAYOUT_KIND_RAID 1

/* The suffix of a device's progress files: the text after "/dev/" with every
 * "/" made "." (/dev/vg1/volume_1 gives vg1.volume_1). 0; -1. */
int FSIProgressFileSuffixGet(const char *szDevPath, char *szSuffix, size_t cbSuffix);

/* The percentage in "/tmp/resize2fs.progress.<suffix>". Up to five tries one
 * second apart until one reads. 0 with the percentage; -1 (0.0 stored; 0x0D00
 * for a NULL argument). A negative or not-a-number reading is refused. */
int ZELKFSExpandProgressGet(const char *szDevPath, float *pPercent);

/* Units done and in all from "/tmp/mkfs.progress.<suffix>" ("%lu/%lu",
 * 32-bit each). 0; -1 (0x0D00, 0x0700 no file, 0x0900, 0x8100 unreadable). */
int ZELKFSMkfsStatusGet(const char *szDevPath, unsigned long long *pullDone,
                        unsigned long long *pullTotal);

/* MiB copied and MiB in all from "/tmp/zelkdd.<name>". 0 (outputs untouched
 * when no copy runs); -1. */
int ZELKDiskDDProgressGet(const char *szDevPath, unsigned long long *pullDoneMB,
                          unsigned long long *pullTotalMB);

/* The type bit of a file-system name; 0 for any other name. */
unsigned int ZELKFSTypeBitGet(const char *szFsName);

/* 1 when partitions 1 and 2 of the disk match a known layout of the kind
 * (its version stored when pVersion is given), else 0. */
int ZELKPartitionCheckLayout(const char *szDisk, int kind, int *pVersion);

/* The row (0 to 9) of the known layout of that version (0 stands for 7) and
 * kind; -1. */
int ZELKPartitionLayoutIndexGet(int version, int kind);

#ifdef __cplusplus
}
#endif

#endif

/* Small questions about one disk or partition, by device path or kernel
 * name: kind and index, partition numbers and names, existence and size,
 * model, temperature, running state, the system-on-chip SATA host, and one
 * 512-byte sector. Every answer is computed on the spot from "/dev", "/sys"
 * and the device; nothing is kept. */
#ifndef ZELK_DISK_H
#define ZELK_DISK_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Disk container types, from the port class of the disk. */
#define ZELK_DISK_TYPE_INTERNAL 1
#define ZELK_DISK_TYPE_EXPANSION 2 /* eSATA disk behind a port multiplier */
#define ZELK_DISK_TYPE_USB 4
#define ZELK_DISK_TYPE_ESATA 8
#define ZELK_DISK_TYPE_CACHE 32

#define ZELK_DISK_SECTOR_SIZE 512

/* The disk path parse. */
typedef struct _DISK_PATH_INFO {
    int diskIndex; /* the disk's letter, 'a' = 1 (behind a port multiplier: the second) */
    int diskType;  /* ZELK_DISK_TYPE_* */
    int pmIndex;   /* behind a port multiplier the first letter ('a' = 1), else 0 */
    int partNum;   /* partition number, 0 for a whole disk */
} DISK_PATH_INFO;

/* One disk, released with ZELKDiskInfoFree. */
typedef struct _DISK_INFO {
    DISK_PATH_INFO pathInfo;
    char szDevPath[128];        /* "/dev/" and the disk's name */
    char szModel[128];          /* model text from sysfs, "" when unknown */
    unsigned long long ullSize; /* bytes, rounded down to a multiple of 512 */
    int temperature;            /* degrees Celsius, -1 unknown */
} DISK_INFO;

/* 0; -1 (0x0D00, or a name no port class takes). */
int ZELKDiskPathParse(const char *szPath, DISK_PATH_INFO *pInfo);
/* The partition number (0 for none: sda, md0); the text before it in the
 * buffer. -1 (0x0D00; an empty name). */
int ZELKDiskPartitionNumGet(const char *szName, char *szBuf, int cbBuf);
/* The path up to its first digit. 0; -1. */
int ZELKDiskPartitionNumRemove(const char *szPartPath, char *szDiskPath, size_t cbDiskPath);
/* "%s%d" of the disk's name (no "/dev/") and n (1 or more). 0; -1. */
int ZELKDiskDevicePartitionNameGet(const char *szDisk, int n, char *szBuf, size_t cbBuf);
/* "/dev/" and the partition name. 0; -1. */
int ZELKDiskDevicePartitionPathGet(const char *szDisk, int n, char *szBuf, size_t cbBuf);
/* "/dev/md2" on a RAID build, else the third partition of the first disk. 0; -1. */
int ZELKDiskFirstDataDevicePathGet(char *szBuf, size_t cbBuf);
/* Sector (512 bytes) of a device path or name into the buffer. 0; -1
 * (0x0D00, 0x0900 open, 0x6C00 short read). */
int ZELKReadOneSectorFromDev(const char *szDev, unsigned long long ullSector,
                             unsigned char *pBuf);
/* Size in sectors. 1; 0 no such device (ENXIO); -1. */
int ZELKDiskSizeGet(const char *szDevPath, unsigned long long *pullSectors);
/* Size of "/dev/<name>" in MiB. 0; -1 (0x0D00, 0x6C00). */
int ZELKDiskUSBGetInfo(const char *szName, unsigned long long *pullSizeMB);
/* 1 exists, 0 not, -1 (0x0D00) for NULL. */
int ZELKDiskIsExist(const char *szDevPath);
/* The model text of sysfs. 0; -1. */
int ZELKLnxDiskGetModel(const char *szDevPath, char *szModel, int cbModel);
/* 1 with a new record; 0 no such device; -1. */
int ZELKDiskInfoGet(const char *szDevPath, DISK_INFO **ppInfo);
void ZELKDiskInfoFree(DISK_INFO *pInfo);
/* Degrees Celsius (0 for readings above 200); -1. */
int ZELKDiskTemperatureGet(const char *szDevPath);
/* 1 when the kernel's state of "/dev/<name>" is "running", else 0. */
int ZELKDiskIsRunning(const char *szDevPath);
/* 1 on the system-on-chip SATA host, 0 not, -1. */
int ZELKDiskIsMvSocDriver(const char *szDevPath);
/* Interface type: 0 ATA (this system never answers 1 SAT or 2 SAS). */
#define ZELK_DISK_IFACE_ATA 0
#define ZELK_DISK_IFACE_SAT 1
#define ZELK_DISK_IFACE_SAS 2
int ZELKDiskInterfaceTypeGet(void);

#ifdef __cplusplus
}
#endif

#endif

/* MTD device access of the flash stages: device information, erase, lock and
 * unlock of a whole partition, the RedBoot FIS directory, and the two
 * requests of the appliance's kernel that set a partition's extent and
 * rewrite one FIS directory entry. Every operation opens the device, makes
 * one or two requests and closes it again. */
#ifndef ZELK_MTD_H
#define ZELK_MTD_H

#include <stdint.h>
#include <sys/ioctl.h>
#include <mtd/mtd-user.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One entry of the RedBoot FIS directory, decoded into host byte order.
 * In flash each entry is 256 bytes with big-endian numbers at the offsets
 * given in the comments; the name is not always terminated (16 characters
 * fill the field), so read it with a bound of 16. */
#define ZELK_FIS_ENTRY_SIZE 256
#define ZELK_FIS_NAME_SIZE  16
#define ZELK_FIS_UNUSED_SIZE 212

typedef struct _FISENTRY {
    char name[ZELK_FIS_NAME_SIZE];          /*   0: partition name */
    uint32_t flash_base;                    /*  16: flash address of the partition */
    uint32_t mem_base;                      /*  20: load address */
    uint32_t size;                          /*  24: length of the partition in bytes */
    uint32_t entry_point;                   /*  28: entry point */
    uint32_t data_length;                   /*  32: bytes of the image in the partition */
    uint8_t unused[ZELK_FIS_UNUSED_SIZE];   /*  36: kept as it stands in flash */
    uint32_t desc_cksum;                    /* 248: descriptor checksum */
    uint32_t file_cksum;                    /* 252: image checksum */
} FISENTRY;

/* Argument of the FIS rewrite request (28 bytes, host byte order): the
 * entry of that name gets the flash address, length and data length. */
typedef struct _FISENTRYMOD {
    char name[ZELK_FIS_NAME_SIZE];          /* at most 15 characters, the rest zero */
    uint32_t flash_base;
    uint32_t size;
    uint32_t data_length;
} FISENTRYMOD;

/* Argument of the partition-extent request: two 32-bit words in this order. */
typedef struct _ZELKMTDEXTENT {
    uint32_t start;                         /* flash address of the partition */
    uint32_t size;                          /* its length in bytes */
} ZELKMTDEXTENT;

/* Requests of the appliance's kernel, encoded by the platform's own ioctl
 * macros from their argument sizes ('M' 22 write 8 bytes, 'M' 23 write 28
 * bytes), so each build gets the numbers of its own architecture. */
#define ZELK_MTD_SET_EXTENT     _IOW('M', 22, ZELKMTDEXTENT)
#define ZELK_MTD_MODIFY_FIS     _IOW('M', 23, FISENTRYMOD)

/* Bytes of the Linux device information record. */
#define ZELK_MTD_INFO_SIZE 32

/* Every operation returns 0 on success and -1 on failure, logging the
 * failure at error priority. */

/* Zeroes pInfo and reads the device information into it (MEMGETINFO);
 * cbInfo must be at least 32. The device is not opened for a smaller one. */
int ZELKMTDGetDeviceInfo(const char *szDevice, void *pInfo, int cbInfo);
/* Erases the whole partition. */
int ZELKMTDErasePartition(const char *szDevice);
/* Locks the whole partition when fLock is 1, else unlocks it. */
int ZELKMTDILock(const char *szDevice, int fLock);
int ZELKMTDLockPartition(const char *szDevice);
int ZELKMTDUnlockPartition(const char *szDevice);
/* Reads the FIS directory from the start of szDevice: the entries before
 * the first one whose first byte is 0xFF. With pEntries NULL and cbEntries
 * 0 it only measures; with a buffer of cbEntries bytes it also copies the
 * decoded entries. Stores the bytes of the entries (entries x 256) in
 * *pcbSize and returns the number of entries; -1 on failure. */
int ZELKMTDGetPartitionInfo(const char *szDevice, FISENTRY *pEntries, int cbEntries,
                            int *pcbSize);
/* Sets the partition's extent in the running partition table. */
int ZELKMTDModifyPartitionSize(const char *szDevice, uint32_t start, uint32_t size);
/* Rewrites the FIS directory entry named in pMod; szDevice is the device
 * that holds the directory. */
int ZELKMTDModifyFISEntry(const char *szDevice, const FISENTRYMOD *pMod);

#ifdef __cplusplus
}
#endif

#endif

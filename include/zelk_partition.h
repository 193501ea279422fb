/* Where the system lives on disk: one partition of a disk's table, and the
 * block device of the disk's system partition. */
#ifndef ZELK_PARTITION_H
#define ZELK_PARTITION_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Partition n (above 0) of a disk ("/dev/hda" or "hda"), in 512-byte sectors:
 * its size, with its start and its type byte stored; -1 (outputs untouched)
 * when it cannot be read. */
long long RCPartitionConfigs(int n, const char *szDisk, unsigned long long *pullStart,
                             unsigned int *puId);

/* The system partition's device ("/dev/md0" on a RAID build, else
 * "/dev/sda1"), cut to the buffer. 0; -1. */
int ZELKDiskSysDevicePathGet(char *szDevPath, size_t cbDevPath);

#ifdef __cplusplus
}
#endif

#endif

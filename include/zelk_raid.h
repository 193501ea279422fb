/* Linux md RAID arrays as the storage code sees them: the array record with
 * its member disks, the list of arrays and its search, the reading of a
 * running array (md requests and sysfs), its status and rebuild progress,
 * the md superblock listing of one partition, and the removal of an array
 * (stop, then zero the superblock of every partition that carries its UUID).
 * Arrays are named "/dev/md%d"; no other form is accepted. */
#ifndef ZELK_RAID_H
#define ZELK_RAID_H

#include <linux/ioctl.h>
#include <stdint.h>

#include "ylib_list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Level bits. */
#define ZELK_RAID_LEVEL_0 1
#define ZELK_RAID_LEVEL_1 2
#define ZELK_RAID_LEVEL_5 4
#define ZELK_RAID_LEVEL_6 8
#define ZELK_RAID_LEVEL_10 16
#define ZELK_RAID_LEVEL_LINEAR 32

/* Array status. */
#define ZELK_RAID_STATUS_NORMAL 1
#define ZELK_RAID_STATUS_DEGRADED 2
#define ZELK_RAID_STATUS_CRASHED 4

/* Rebuild states. */
#define ZELK_RAID_REBUILD_NONE 0
#define ZELK_RAID_REBUILD_RUNNING 1
#define ZELK_RAID_REBUILD_WAITING 2

/* Member status bits. */
#define ZELK_RAID_DISK_IN_SYNC 1
#define ZELK_RAID_DISK_FAULTY 2
#define ZELK_RAID_DISK_ERROR 4
#define ZELK_RAID_DISK_REBUILDING 8
#define ZELK_RAID_DISK_SPARE 16

/* Path kinds of a list search. */
#define ZELK_RAID_FILTER_ARRAY_PATH 1
#define ZELK_RAID_FILTER_MEMBER_PATH 2

/* One member disk; zeroed heap block, singly linked. */
typedef struct _RAID_DISK {
    char szDevPath[128]; /* such as /dev/sda5 */
    int status;          /* ZELK_RAID_DISK_* bits */
    int slot;            /* -1 when the member has none */
    struct _RAID_DISK *next;
} RAID_DISK;

typedef struct _RAID_REBUILD {
    int state;                /* ZELK_RAID_REBUILD_* */
    unsigned long long done;  /* position reached, in the kernel's units */
    unsigned long long total; /* end */
} RAID_REBUILD;

/* One md array; zeroed heap block, released with ZELKRaidInfoFree. */
typedef struct _RAID_INFO {
    int mdNum;                     /* N of /dev/mdN */
    char szDevPath[128];           /* /dev/mdN */
    char szUUID[64];               /* left empty by ZELKRaidInfoGet */
    int levelBit;                  /* ZELK_RAID_LEVEL_*, 0 for another md level */
    int sbMajor;                   /* superblock major version */
    int sbMinor;                   /* superblock minor version */
    int status;                    /* ZELK_RAID_STATUS_* */
    RAID_REBUILD rebuild;
    unsigned long long size;       /* array size in bytes */
    unsigned long long memberSize; /* bytes each member gives; 0 for RAID 0 and linear */
    int raidDisks;                 /* member slots */
    int activeDisks;
    int spareDisks;
    RAID_DISK *pMembers;
} RAID_INFO;

/* A list of arrays; it owns its records. */
typedef struct _RAID_INFO_LIST {
    RAID_INFO *pRaid;
    struct _RAID_INFO_LIST *next;
} RAID_INFO_LIST;

/* Criteria of ZELKRaidListSearch; every one optional. */
typedef struct _RAID_LIST_FILTER {
    const char *szPath;
    const int *pRebuild; /* 0: no rebuild; 1: RAID 1, 5 or 6 rebuilding or waiting */
    const int *pPartNum; /* partition number of the first member */
    int pathKind;        /* ZELK_RAID_FILTER_*; another value: the path is not used */
} RAID_LIST_FILTER;

/* The fields read from one partition's superblock listing; the caller zeroes
 * the record, fields the tool does not print keep their values. */
typedef struct _RAID_SUPERBLOCK {
    int major;
    int minor;
    char szUUID[64];
    char szMdPath[64]; /* "/dev/md%d" */
    int levelBit;
    int raidDevices;
    int deviceRole; /* slot, -1 for a spare */
    int events;
} RAID_SUPERBLOCK;

/* Records and lists. */
RAID_INFO *ZELKRaidInfoAlloc(void);
void ZELKRaidInfoFree(RAID_INFO *pRaid);
/* A deep copy; its members stand in the reverse order. NULL for NULL. */
RAID_INFO *ZELKRaidInfoDup(const RAID_INFO *pRaid);
RAID_DISK *RaidDiskAlloc(void);
/* Prepends the member (0x0200 for a missing argument). */
void RaidDiskListPush(RAID_DISK **ppHead, RAID_DISK *pDisk);
void RaidDiskListFree(RAID_DISK *pHead);
/* First push: the first node; later ones go right after it. 0; -1. */
int ZELKRaidListPush(RAID_INFO_LIST **ppList, RAID_INFO *pRaid);
void ZELKRaidListFree(RAID_INFO_LIST *pList);
/* Members whose status shares a bit with the mask (0x0D00 and 0 for NULL). */
int ZELKRaidDiskCount(const RAID_DISK *pMembers, int mask);

/* Reading arrays. */
/* 1 with a new record; 0 when the array is not active; -1. */
int ZELKRaidInfoGet(const char *szPath, RAID_INFO **ppRaid);
/* 1 active; 0 not active; -1. */
int ZELKRaidIsDetected(const char *szPath);
/* Appends "/dev/mdN" of every active array. 0; -1. */
int ZELKRaidPathEnum(PYLIBSZLIST *ppPathList);
/* A new list of every active array and its length; -1. */
int ZELKRaidInfoEnum(RAID_INFO_LIST **ppList);
/* 1 (and the first match when pRaid is given); 0; -1 for a missing filter. */
int ZELKRaidListSearch(const RAID_INFO_LIST *pList, const RAID_LIST_FILTER *pFilter,
                       RAID_INFO **ppRaid);
/* Sums the rebuild progress of the named arrays. 0; -1. */
int ZELKRaidRebuildProgressGet(const YLIBSZLIST *pPathList, unsigned long long *pDone,
                               unsigned long long *pTotal);

/* Member disks, superblocks and removal. */
/* The member chain of an array from sysfs (empty when it lists none). 0; -1. */
int RaidDiskListGet(const char *szMdPath, RAID_DISK **ppHead);
/* One member from its sysfs folder ".../md/dev-<name>". 0; -1. */
int RaidDiskCreate(const char *szFolder, RAID_DISK **ppDisk);
/* 1 and the first member on the same disk as the path; 0; -1. */
int ZELKRaidDiskListSearch(RAID_DISK *pHead, const char *szPath, RAID_DISK **ppDisk);
/* 1 when a superblock listing was read in full, 0 when the tool printed
 * nothing, -1. */
int ZELKRaidSuperblockGet(const char *szPartPath, RAID_SUPERBLOCK *pSb);
/* Level bit of a level text ("raid5" ...); 4 for any other text. */
int RaidLevelTextToBit(const char *szLevel);
/* 1 with the UUID; 0 when the array is not active; -1. */
int ZELKRaidUUIDGet(const char *szMdPath, char *szBuf, int cbBuf);
int ZELKRaidStop(const char *szMdPath);
int RaidZeroSuperblock(const char *szPartPath);
/* Zeroes the superblock of every partition that carries the UUID. */
int ZELKRaidCleanSuperblock(const RAID_INFO *pRaid, const char *szUUID);
/* 0 when the array was stopped (its partitions' superblocks then zeroed); -1. */
int ZELKRaidRemove(const RAID_INFO *pRaid);

/* The appliance kernel's requests on an md array device: the array status
 * (0 normal, 1 degraded, 2 crashed) and the sync status (activity word,
 * position reached, end). */
#define ZELK_MD_ARRAY_STATUS _IOR(9, 0x61, int32_t)
#define ZELK_MD_SYNC_STATUS _IOR(9, 0x60, uint64_t[3])

/* The platform tool. */
#define ZELK_MDADM "/sbin/mdadm"

#ifdef __cplusplus
}
#endif

#endif

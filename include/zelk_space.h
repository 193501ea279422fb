/* Storage spaces: the space record and its list, the filter that selects
 * records, the action locks that storage and iSCSI changes of different
 * processes take (one System V semaphore per action, keyed by a lock file),
 * and the space super block every member disk of a space carries at byte
 * 20480 (versions 1 to 4 read, version 4 written, 32-bit words big-endian). */
#ifndef ZELK_SPACE_H
#define ZELK_SPACE_H

#include <sys/ipc.h>
#include <sys/types.h>

#include "ylib_list.h"
#include "zelk_lvm.h"
#include "zelk_raid.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Space types: the type field and the bits of a type mask. */
#define ZELK_SPACE_TYPE_VOLUME 1
#define ZELK_SPACE_TYPE_ISCSI 2
#define ZELK_SPACE_TYPE_POOL 4
#define ZELK_SPACE_TYPE_SSD_CACHE 8
#define ZELK_SPACE_TYPE_UNUSED 16

/* Device kinds. */
#define ZELK_SPACE_DEV_VG_PART5 1   /* volume group, a member is partition 5 */
#define ZELK_SPACE_DEV_MD 2         /* md array, or another volume group */
#define ZELK_SPACE_DEV_DISK 3       /* a plain disk partition */
#define ZELK_SPACE_DEV_MD_HIGH 4    /* only md arrays numbered above 100 */
#define ZELK_SPACE_DEV_MD_MIXED 5   /* md arrays above 100 and at most 100 */
#define ZELK_SPACE_DEV_VG_PART3 6   /* volume group on arrays of partitions 3 */

/* Status states. */
#define ZELK_SPACE_STATE_NORMAL 1
#define ZELK_SPACE_STATE_RESYNC 2
#define ZELK_SPACE_STATE_BUILDING 3

/* What the map stores as the reference of a storage pool. */
#define ZELK_SPACE_POOL_REFERENCE "@storage_pool"

typedef struct _SPACE_STATUS {
    int flags;     /* 1 crashed array, 2 degraded array, 4 group not normal, 8 being built */
    int state;     /* ZELK_SPACE_STATE_* */
    int buildTask;
    int buildStep;
    unsigned long long done;
    unsigned long long total;
} SPACE_STATUS;

/* One space; a zero-filled heap block of its own, linked through next. The
 * caller owns the list and frees it with ZELKSpaceInfoListFree. */
typedef struct _SPACE_INFO {
    char szPath[128];              /* the space's device */
    char szReference[257];         /* what it serves; a pool carries its pool path */
    char szPoolPath[128];          /* the containing space: its own path, or the pool's */
    char szSnapshotLayerPath[128];
    char szTopLayerPath[128];
    int devKind;                   /* ZELK_SPACE_DEV_* */
    SPACE_STATUS status;
    int builderPid;
    int containerType;             /* 1 internal and expansion, 2 internal, 4 expansion */
    int type;                      /* ZELK_SPACE_TYPE_* */
    int levelKind;
    unsigned long long size;       /* bytes */
    LVM_VG_INFO *pVG;              /* reference counted; NULL when none */
    RAID_INFO_LIST *pRaidList;     /* NULL when none */
    struct _SPACE_INFO *next;
} SPACE_INFO;

/* Criteria that select spaces; NULL means any. A record matches when every
 * given criterion holds. */
typedef struct _SPACE_FILTER {
    const char *szReference; /* types 1, 2 and 8 only: a pool never matches */
    const char *szPath;      /* the space's path */
    const char *szDevPath;   /* a plain disk by disk, else an array or member disk */
    const char *szVGPath;
    const char *szVGUUID;
    const char *szRaidPath;  /* one of the space's arrays */
    const char *szPoolPath;  /* the logical volumes of that pool, not the pool */
    const int *pState;
    const int *pTypeMask;
} SPACE_FILTER;

/* Records and lists. Bad arguments log and set 0x0D00. */
SPACE_INFO *ZELKSpaceInfoAlloc(void);
/* Appends the record (its next cleared). 0; -1 (0x0D00 for NULL, or for a
 * record already in the list). */
int ZELKSpaceInfoPush(SPACE_INFO **ppHead, SPACE_INFO *pSpace);
/* Each record's volume-group hold dropped, its arrays and the record freed. */
void ZELKSpaceInfoListFree(SPACE_INFO *pHead);
/* The record unlinked (found by identity), its next cleared; NULL when it is
 * not in the list. */
SPACE_INFO *ZELKSpaceSplitFromList(SPACE_INFO **ppHead, SPACE_INFO *pSpace);
int SpaceInfoListCount(const SPACE_INFO *pHead);
/* 1 when every given criterion holds, else 0 (also for NULL). */
int SpaceFilterMatch(const SPACE_FILTER *pFilter, const SPACE_INFO *pSpace);
/* The new head: every record that does not match is unlinked and freed, the
 * others keep their order. A NULL filter (0x0D00) leaves the list whole. */
SPACE_INFO *SpaceInfoListFilter(const SPACE_FILTER *pFilter, SPACE_INFO *pHead);
/* 1 and the first match (ppFound may be NULL); 0; -1 for a NULL filter. */
int ZELKSpaceInfoSearch(SPACE_INFO *pHead, const SPACE_FILTER *pFilter, SPACE_INFO **ppFound);

/* Action locks: single ids, never combined. */
#define ZELK_SPACE_LOCK_BATCH 0x1
#define ZELK_SPACE_LOCK_LVM_VG 0x2
#define ZELK_SPACE_LOCK_ISCSI_PROGRESS 0x4
#define ZELK_SPACE_LOCK_ISCSI_LUN_CONF 0x8
#define ZELK_SPACE_LOCK_ISCSI_TRG_CONF 0x10
#define ZELK_SPACE_LOCK_ISCSI_MAPPING_CONF 0x20
#define ZELK_SPACE_LOCK_ISCSI_ACL_CONF 0x40
#define ZELK_SPACE_LOCK_SERVICE 0x80
#define ZELK_SPACE_LOCK_LUNBKPFILE_CONF 0x100

#define ZELK_SPACE_LOCK_DIR "/tmp/space/lock"
/* Time limit that waits as long as it takes. */
#define ZELK_SPACE_LOCK_FOREVER (-1)

/* The semaphore id (0 or more) with the lock held; -1 (0x0D00 unknown id or
 * a negative limit other than -1, 0x2E00 time-out). */
int ZELKSpaceLock(int lockId, int timeLimitSec);
/* Releases a lock taken by ZELKSpaceLock; a negative id sets 0x0D00. */
void ZELKSpaceUnlock(int semId);
/* The lock file of an id; NULL for an unknown id. */
const char *SpaceLockPathGet(int lockId);
/* ftok key of the lock file (made when missing, never truncated); -1. */
key_t SpaceLockKeyGet(const char *szLockFile);
/* The id of the lock file's semaphore set: made 0600 with this start value
 * when new; one of this user with a wider mode is narrowed to 0600, one
 * another user made is replaced. -1. */
int SpaceLockSemGet(const char *szLockFile, int startValue);

/* The space super block. */
#define ZELK_BLOCK_MAGIC "ZELKORAN_SUPER_BLOCK"
#define ZELK_BLOCK_OFFSET 20480
#define ZELK_BLOCK_VERSION 4
#define ZELK_BLOCK_UUID_SIZE 64
/* Sector 63 is where the first partition of the oldest disk layout begins:
 * no block reaches past its start. */
#define ZELK_BLOCK_END (63 * 512)

/* One zero-filled heap block (ZELKSpaceBlockAlloc, ZELKSpaceBlockFree). */
typedef struct _ZELK_BLOCK {
    char szMagic[64];
    int version;
    int type;                /* ZELK_SPACE_TYPE_* */
    char szReference[256];
    char szReuseSpaceId[128];
    char szDescription[512];
    int spare;               /* carried along unchanged */
    int hasVG;
    char szVGPath[128];
    char szVGUUID[256];
    int designedPVCount;
    PYLIBSZLIST pRaidUUIDList; /* array UUIDs, at most 63 characters each */
} ZELK_BLOCK;

ZELK_BLOCK *ZELKSpaceBlockAlloc(void);
/* NULL; frees the UUID list and the record. */
ZELK_BLOCK *ZELKSpaceBlockFree(ZELK_BLOCK *pBlock);
/* Every field cleared, version 4, the UUID list emptied. */
void SpaceBlockReset(ZELK_BLOCK *pBlock);
/* The block of the member's disk: 1 read, 0 none, -1 (the record then
 * holds nothing). */
int ZELKSpaceDiskBlockGet(const char *szMemberPath, ZELK_BLOCK *pBlock);
/* 1 from the first member that holds a block; 0; -1 for bad arguments. */
int ZELKSpaceRaidBlockGet(const RAID_INFO *pRaid, ZELK_BLOCK *pBlock);
/* A plain disk's own block, else the first array's that holds one; 1, 0, -1. */
int ZELKSpaceBlockGet(const SPACE_INFO *pSpace, ZELK_BLOCK *pBlock);
/* Adds the space's whole-disk devices to the list, sorted and once each;
 * the number of disks, -1. */
int ZELKSpaceDiskEnum(const SPACE_INFO *pSpace, PYLIBSZLIST *ppDisks);
/* Writes the record as a version-4 block on every disk of the list in order
 * (members of md arrays above 100 skipped). 0; -1 at the first failure. */
int ZELKSpaceDiskBlockSet(const YLIBSZLIST *pDisks, const ZELK_BLOCK *pBlock);
int ZELKSpaceBlockSet(const SPACE_INFO *pSpace, const ZELK_BLOCK *pBlock);
/* Writes an empty block (no magic) on the disks. 0; -1. */
int ZELKSpaceDiskBlockRemove(const YLIBSZLIST *pDisks);
int ZELKSpaceBlockRemove(const SPACE_INFO *pSpace);

/* Spaces being built: each builder keeps "space_building_<pid>_<n>" in
 * /tmp/space (key=value lines) for as long as it runs. */

/* One building file; a zero-filled heap block, singly linked. */
typedef struct _SPACE_BUILD_INFO {
    int builderPid;
    struct _SPACE_BUILD_INFO *next;
    int spaceType;               /* ZELK_SPACE_TYPE_* */
    int devKind;                 /* ZELK_SPACE_DEV_* */
    int buildTask;               /* 1, 2, 14 new space; 3, 14 set status flag 8 */
    int step;                    /* selects the progress measure */
    char szPath[257];
    PYLIBSZLIST pBuildingDevices; /* whose progress is measured */
    PYLIBSZLIST pDisks;           /* member disks of a new array */
    char szPoolPath[128];
    int raidLevelBit;            /* ZELK_RAID_LEVEL_* */
    int addSpare;                /* 1: the last disk joins as a spare */
} SPACE_BUILD_INFO;

/* 0 and the chain of the live builders' files (NULL when none; the head
 * must hold NULL); the files of dead builders are removed. -1. */
int ZELKSpaceBuildFileGet(SPACE_BUILD_INFO **ppHead);
SPACE_BUILD_INFO *SpaceBuildInfoAlloc(void);
/* An empty chain takes the record as head; else it goes right after it. */
void SpaceBuildInfoPush(SPACE_BUILD_INFO **ppHead, SPACE_BUILD_INFO *pInfo);
void SpaceBuildInfoListFree(SPACE_BUILD_INFO *pHead);
/* Appends a record of state 3 for each building file. 0; -1. */
int SpaceInfoEnumFromBuildFile(SPACE_INFO **ppHead);
/* Sets (or, for disk copies, adds to) the work done and in all of a step. */
void SpaceBuildProgressGet(int step, const YLIBSZLIST *pDevices, unsigned long long *pDone,
                           unsigned long long *pTotal);
/* Pushes the new array the record describes (members in reverse order of
 * the disk list) onto the list. */
void SpaceBuildRaidInfoGet(const SPACE_BUILD_INFO *pInfo, RAID_INFO_LIST **ppList);

/* Space properties, computed from the live system. */
typedef struct _SPACE_DISK_CONTAINER {
    int type;           /* 1 internal and expansion, 2 internal, 4 expansion */
    int internalCount;
    int expansionCount;
} SPACE_DISK_CONTAINER;

/* A working copy of a map record: arrays re-read (keeping their map UUID),
 * the group copied with fresh logical-volume sizes (none when blNoVG is set),
 * derived fields computed. NULL. */
SPACE_INFO *SpaceInfoDup(const SPACE_INFO *pMapSpace, int blNoVG);
/* The running arrays of the list, read afresh; NULL when none runs. */
RAID_INFO_LIST *SpaceRaidListRefresh(const RAID_INFO_LIST *pList);
/* A copy with reference count 0. NULL. */
LVM_VG_INFO *SpaceVGInfoDup(const LVM_VG_INFO *pVG);
/* 0; -1 (a bad space type, or the device size unknown). */
int SpaceSizeGet(const SPACE_INFO *pSpace, unsigned long long *pSize);
/* Size in bytes of a block device. 0; -1 (0x0D00, 0x0900, 0x8000). */
int ZELKSpaceDeviceSizeGet(const char *szDevPath, unsigned long long *pSize);
/* 0; -1 for a NULL record or kind (pLevelKind may be NULL). */
int SpaceDeviceKindGet(const SPACE_INFO *pSpace, int *pDevKind, int *pLevelKind);
/* Flags, state, build task, done and total from the arrays and the group;
 * the build step is left. 0; -1. */
int SpaceStatusGet(const SPACE_INFO *pSpace, SPACE_STATUS *pStatus);
int SpaceContainerTypeGet(const SPACE_INFO *pSpace, int *pType);
/* 0; -1 when no path is an internal or expansion-unit disk. */
int ZELKSpaceDiskListContainerType(const YLIBSZLIST *pPaths, SPACE_DISK_CONTAINER *pOut);
/* 1 when the space must not be written (NULL, or an array crashed, the
 * group not normal, or being built with task 3 or 14); a degraded space 0. */
int BlZELKSpaceIsReadOnly(const SPACE_INFO *pSpace);

/* The space map: "/tmp/space/space_mapping.xml", the system's record of the
 * spaces and how they are built, read by every enumeration; each rewrite
 * also leaves a time-stamped history copy with the member disks of every
 * array under "/etc/space" (the newest 20 kept) and the meta status file
 * with each space's description and reuse id. The three are written under
 * the named lock "space", each through a temporary file renamed over it. */
#define ZELK_SPACE_TMP_DIR "/tmp/space"
#define ZELK_SPACE_MAP_FILE "/tmp/space/space_mapping.xml"
#define ZELK_SPACE_META_FILE "/tmp/space/space_meta.status"
#define ZELK_SPACE_HISTORY_DIR "/etc/space"
#define ZELK_SPACE_HISTORY_KEEP 20

/* Descriptive data of one space; a zero-filled heap block, linked through next. */
typedef struct _SPACE_META {
    char szName[128];         /* the space's path, or "<vg path>/<lv name>" */
    char szReuseSpaceId[128]; /* empty for pool volumes */
    char szDescription[512];
    struct _SPACE_META *next;
} SPACE_META;

SPACE_META *SpaceMetaAlloc(void);
/* Appends the record. 0; -1 (0x0D00 for NULL or a record already in the list). */
int SpaceMetaPush(SPACE_META **ppHead, SPACE_META *pMeta);
void SpaceMetaListFree(SPACE_META *pHead);

/* "/tmp/space" made (0755) when missing. 0 when it is a folder of root that
 * group and others cannot write; -1. */
int ZELKSpaceTmpFolderCreate(void);
/* Under the named lock "space": the map, then (only when it was written)
 * its history copy, then (only when both were) the meta status file. 0 when
 * all three were written; -1 (the error state set). */
int SpaceMapFilesWrite(const SPACE_INFO *pSpaces, const SPACE_META *pMetas);
/* The map alone; the old map stays on any failure. 0; -1. */
int SpaceMapFileWrite(const SPACE_INFO *pSpaces);
/* "/etc/space/space_history_<local time>.xml" with the disks of every
 * array, then the folder pruned. 0; -1. */
int SpaceHistoryFileWrite(const SPACE_INFO *pSpaces);
/* Unlinks all but the 20 newest "space_history*" files of the folder. 0; -1. */
int SpaceHistoryPrune(const char *szFolder);
/* Three lines per record; a record whose texts would break the file's
 * lines is left out (logged). 0; -1. */
int SpaceMetaDump2File(const SPACE_META *pMetas);
/* "raid0" ... "linear" of the array's level, "+spare" after it when a member
 * is a spare; empty for another level. 0; -1 (bad arguments, no room). */
int SpaceRaidLevelText(const RAID_INFO *pRaid, char *szBuf, int cbBuf);

/* The map reader. The spaces of the file appended to the list: their
 * number; 0 when the file does not exist; -1 for bad arguments (the name
 * must hold ".xml") or a file that is not a space map. */
int ZELKSpaceMapFileParse(const char *szFile, SPACE_INFO **ppList);
/* Type and reference text (257 bytes) of a map reference. 0; -1. */
int SpaceReferenceTypeGet(const char *szText, char *szReference, int *pType);
/* Level bit of a level text by prefix (0 for another text) and, when
 * pSpare is given, 1 when the text holds "+spare". 0; -1. */
int SpaceRaidLevelParse(const char *szLevel, int *pLevelBit, int *pSpare);
/* A logical volume of the type (ZELK_LVM_LV_*) added to the group: its
 * name the last component of the device path, its path and mapper node made
 * from the group's. 0; -1. */
int SpaceMapLVAdd(int type, const char *szReference, const char *szDevPath, LVM_VG_INFO *pVG);

/* ---- The map rebuild ----
 * The map made anew from the running system: every md array but the system
 * and swap arrays (md0, md1) becomes a space or joins the space of its
 * volume group, what it serves read from the super blocks of its members
 * (arrays above 100 carry none); an array whose members, UUID or block
 * cannot be read keeps its record of the current map. */
#define ZELK_SPACE_SSD_CACHE_PREFIX "@ssd_cache"
#define ZELK_SPACE_UNUSED_REFERENCE "@unused"
/* Arrays numbered above it are built without a super block. */
#define ZELK_SPACE_HIGH_RAID_BASE 100

/* Rebuilds and writes the map, its history copy and the meta status file.
 * The number of spaces written; -1 (nothing written). */
int ZELKSpaceMapFileDump(void);
/* A build without RAID: one volume "/volume1" on the first data partition
 * when it holds an ext file system. 1 added, 0 none, -1. */
int SpaceNoRaidSpaceGet(SPACE_INFO **ppList);
/* The spaces of the running arrays appended, their meta records too. The
 * number added; -1. */
int SpaceRaidSpacesGet(SPACE_INFO **ppList, SPACE_META **ppMetas);
/* One array (its UUID read into the record, the block loaded): 1 and a new
 * space in ppOut; 0 when it joined a space of the list; -1; -2 when mdadm
 * did not end well, which says nothing of the array. */
int SpaceRaidSpaceGet(RAID_INFO *pRaid, LVM_VG_SB_LIST *pGroups, ZELK_BLOCK *pBlock,
                      SPACE_INFO *pList, SPACE_INFO **ppOut);
/* The block of an array: read from its members (numbers up to 100) or made
 * (above 100). 0; -1. */
int SpaceRaidBlockLoad(LVM_VG_SB_LIST *pGroups, const RAID_INFO *pRaid, ZELK_BLOCK *pBlock);
/* The block of an array above 100: a volume, on the group that has the
 * array as a physical volume ("/volume<group number>") or on the array
 * itself ("/volumeX<number - 100>"). 0; -1. */
int SpaceHighRaidBlockMake(int mdNum, LVM_VG_SB_LIST *pGroups, const RAID_INFO *pRaid,
                           ZELK_BLOCK *pBlock);
/* The current map's space of the array, taken over unless the new list has
 * a space of its path already: 1 and the record; 0; -1. */
int SpaceOldSpaceGet(const RAID_INFO *pRaid, SPACE_INFO *pList, SPACE_INFO **ppOut);
/* Fills a new record from the block, the array and the group found (NULL
 * when none is). 0; -1. */
int SpaceFromBlock(const LVM_VG_SB *pGroup, const ZELK_BLOCK *pBlock, const RAID_INFO *pRaid,
                   SPACE_INFO *pSpace);
/* The map's form of a block reference into the buffer: "@storage_pool",
 * "@ssd_cache:<reference>", "@unused" or the reference. The buffer; NULL
 * (bad arguments, 0x0100 no room). */
const char *SpaceReferenceText(int type, const char *szBlockReference, char *szBuf, int cbBuf);
/* The space's meta records appended: a pool's volumes (from its metadata)
 * first, then one for a volume, LUN or unused space. 0; -1. */
int SpaceMetaCollect(const SPACE_INFO *pSpace, const ZELK_BLOCK *pBlock, SPACE_META **ppMetas);

/* ---- Logical-volume names of a storage pool ----
 * "volume_<suffix>" holds the volume "/volume<suffix>", "iscsi_<n>" a LUN
 * whose reference the pool metadata keeps under the name, "lv" the one
 * volume of a group that is not a pool (its reference from the super
 * block), "zelk_vg_reserved_area" the pool metadata itself. */
typedef struct _SPACE_POOL_LV_NAME_PARSE {
    const ZELK_BLOCK *pBlock;  /* may be NULL except for "lv" */
    const LVM_LV_INFO *pLV;    /* its name is used */
    const char *szVGPath;
} SPACE_POOL_LV_NAME_PARSE;

/* The reference and space type an LV name stands for; a LUN absent from the
 * metadata leaves szOut as it was, the reserved area sets nothing. 0; -1
 * (bad arguments, unknown name, metadata not read, 0x0100 too long). */
int ZELKSpacePoolLVNameParse(const SPACE_POOL_LV_NAME_PARSE *pRequest, char *szOut, int cbOut,
                             int *pType);

/* ---- Space enumeration ----
 * The map's spaces (each pool expanded into one record per logical volume,
 * ahead of the pool record, the volumes sharing one counted copy of its
 * group), merged with the spaces being built, those that pass the filter
 * kept and their layer paths filled. A space path that is a layer device
 * selects the space under the layer. The head must hold NULL (else 0x0D00).
 * The number of records and the list (NULL when none); -1. */
int ZELKSpaceInfoFilter(const SPACE_FILTER *pFilter, SPACE_INFO **ppHead);
/* ZELKSpaceInfoFilter with only the type mask set. */
int ZELKSpaceInfoEnum(int typeMask, SPACE_INFO **ppHead);
/* ZELKSpaceInfoFilter with only the space path set: 1 and the list when
 * something matched, 0 when nothing did; -1. */
int ZELKSpaceInfoGet(const char *szPath, SPACE_INFO **ppHead);

/* The reverse: the LV name of a reference. */
typedef struct _SPACE_POOL_LV_NAME_GET {
    const char *szReference;
    const char *szVGPath;  /* needed for a LUN */
} SPACE_POOL_LV_NAME_GET;

/* "volume_<suffix>" for "/volume<suffix>", "lv" for "lv", for a LUN the
 * name the pool metadata keeps it under, else a free "iscsi_<n>". 0; -1. */
int ZELKSpacePoolLVNameGet(const SPACE_POOL_LV_NAME_GET *pRequest, char *szOut, int cbOut);
/* The first "iscsi_<n>" (0 to 999) no logical volume of the pool of the
 * group path is named. 0; -1 (no such pool, all taken, no room). */
int SpacePoolLVNewNameGet(const char *szVGPath, char *szOut, int cbOut);


/* ---- Deleting spaces ---- */
/* The space of the path: its layers, then its volume group, arrays and
 * super blocks (or, for a pool volume, its logical volume), then the map is
 * rewritten. 0 also when no space has the path; -1. */
int ZELKSpaceDelete(const char *szPath);
int SpaceDeleteByPath(const char *szPath);
int SpaceDeleteOne(SPACE_INFO *pSpace);
/* Every layer of the space (of each of a pool's volumes). 0; -1. */
int SpaceLayersDelete(SPACE_INFO *pSpace);
/* Under action lock 0x2 (10 s): the logical volume (a path or a name) of
 * the pool removed, by force when lvremove fails, and its pool-metadata
 * pair deleted. 0; -1 (0x0D00 a pool that is not "/dev/vgN" or a bad name). */
int ZELKSpacePoolLVDelete(const char *szPoolPath, const char *szLV);
/* The device node and the device-mapper device of a pool volume. */
void SpacePoolLVForceRemove(const char *szPoolPath, const char *szLVName);

/* Which SSD-cache space: that of the flash-cache layer of the space path or
 * reference, else the SSD-cache space path itself. */
typedef struct _SPACE_SSD_CACHE_REQUEST {
    const char *szSpacePath;
    const char *szReference;
    const char *szSSDCachePath;
} SPACE_SSD_CACHE_REQUEST;
/* 0 and the SSD-cache space's records in *ppList (the head must hold NULL);
 * -1. */
int ZELKSpaceSSDCacheInfoGet(const SPACE_SSD_CACHE_REQUEST *pRequest, SPACE_INFO **ppList);
/* The UUID that keys the space's layers: a disk's path, the first array's
 * UUID, the logical volume's or the volume group's UUID. A new text the
 * caller frees; NULL. */
char *ZELKSpaceUUIDGet(const SPACE_INFO *pSpace);

#ifdef __cplusplus
}
#endif

#endif

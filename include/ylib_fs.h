/* File-system queries: mounted file systems and their room, mount points,
 * file-system ids, folder sizes, ext kind of a device and "mkdir -p". */
#ifndef YLIB_FS_H
#define YLIB_FS_H

#include <sys/types.h>

#include "ylib_list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* File-system ids (ZELKFSGetFSIdByName, ZELKGetFSType, FSInfoGetAll). */
#define ZELK_FS_REISERFS 0
#define ZELK_FS_VFAT     1
#define ZELK_FS_EXT3     2 /* every ext file system, NFS and tmpfs by magic */
#define ZELK_FS_EXT4     3
#define ZELK_FS_NTFS     4
#define ZELK_FS_CIFS     5
#define ZELK_FS_HFSPLUS  6
#define ZELK_FS_ISO9660  7
#define ZELK_FS_UDF      8

/* rwMode of FS_INFO. */
#define ZELK_FS_MODE_RW 1
#define ZELK_FS_MODE_RO 2

/* flags of FS_PATH_ENUM_FILTER (0 takes every mount). */
#define ZELK_FS_ENUM_RW 0x1 /* mounts whose options begin "rw" */
#define ZELK_FS_ENUM_RO 0x2 /* mounts whose options begin "ro" */

#define ZELK_FS_PATH_MAX 256

/* One mounted file system, a heap block of its own. */
typedef struct _tag_FS_INFO_ {
    char szMountPath[ZELK_FS_PATH_MAX]; /* the mount point as the caller asked */
    char szDevPath[ZELK_FS_PATH_MAX];   /* device field of the mount table */
    unsigned long long ullAvailSize;    /* bytes free for unprivileged users */
    unsigned long long ullTotalSize;    /* total bytes */
    int rwMode;                         /* ZELK_FS_MODE_RW or ZELK_FS_MODE_RO */
    int fsType;                         /* file-system id */
} FS_INFO;

typedef struct _tag_FS_PATH_ENUM_FILTER_ {
    const char *prefix; /* NULL or the text mount points must begin with */
    int flags;          /* 0 or ZELK_FS_ENUM_RW / ZELK_FS_ENUM_RO */
} FS_PATH_ENUM_FILTER;

/* One slot per list item, NULL or a record (FSInfoFree each, free() the
 * array). Number of records; -1 (the array is then NULL). */
int FSInfoGetAll(YLIBSZLIST *pslMountPoints, FS_INFO ***prgpFSInfo);
/* 1 with the record, 0 when not mounted (record NULL), -1. */
int FSInfoGet(const char *szMountPath, FS_INFO **ppFSInfo);
void FSInfoFree(FS_INFO *pFSInfo);

/* Pushes the selected mount points in mount-table order. 0; -1. */
int ZELKFSPathEnum(const FS_PATH_ENUM_FILTER *pFilter, YLIBSZLIST **ppslPaths);
/* 1 when the path is a mount point or holds one below it, 0, -1. */
int ZELKFSHasMountPoint(const char *szPath);
/* File-system id of the path (never ZELK_FS_EXT4); with blUseCwd a missing
 * or NULL path takes the working directory. -1. */
int ZELKGetFSType(const char *szPath, int blUseCwd);
/* Bytes available to unprivileged users; 0 on any failure. */
unsigned long long ZELKFSGetFSAvailSize(const char *szPath);
/* Size of the tree by the disk-usage tool, in bytes; 0 on any failure. */
long long ZELKFSGetDirSize(const char *szPath);
/* Sum of the sizes of the regular files of the tree (hidden ones included,
 * symbolic links not followed); 0 on failure. */
unsigned long long ZELKFSGetFullDirSize(const char *szPath);
/* "mkdir -p" with owner (-1/-1: unchanged) and mode (-1: 0777 under the
 * umask, else exact). *ppszEnd points into szPath: the end of the failing
 * component, or the last character examined. 0; -1. */
int ZELKFSMkdirP(const char *szPath, const char **ppszEnd, int blReplace, uid_t uid, gid_t gid,
                 int mode);
/* ZELK_FS_EXT4 or ZELK_FS_EXT3 (ext2 included) from the super block; -1. */
int ZELKFSGetExtTypeByDev(const char *szDevPath);
/* As ZELKFSGetExtTypeByDev for the device holding the volume path. */
int ZELKFSGetExtType(const char *szVolumePath);
/* Id 0-8 of the name; -1. */
int ZELKFSGetFSIdByName(const char *szName);
/* Device of the "/volume..." mount holding the path. 0; -1. */
int ZELKFSVolPathToDevPath(const char *szPath, char *szDevPath, int cbDevPath);

#ifdef __cplusplus
}
#endif

#endif

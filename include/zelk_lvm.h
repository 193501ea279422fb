/* LVM volume groups, physical volumes and logical volumes of the storage
 * spaces: the records (volume groups shared by several spaces are reference
 * counted), the readers of the platform's listing tools, the parser of
 * volume-group paths ("/dev/vg%d", optionally "/" and a logical-volume
 * name), and the removal of logical volumes, groups and physical volumes
 * through the tools and dmsetup. */
#ifndef ZELK_LVM_H
#define ZELK_LVM_H

#include "ylib_list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Logical-volume types. */
#define ZELK_LVM_LV_VOLUME 1
#define ZELK_LVM_LV_ISCSI 2

/* One logical volume; zeroed heap block, kept in insertion order. */
typedef struct _LVM_LV_INFO {
    char szLVName[128];
    char szLVPath[257];     /* "%s/%s" of VG path and LV name */
    char szLVUUID[256];
    char szMapperDev[269];  /* the device-mapper node */
    char szReference[1024]; /* the space it serves: a volume or an iSCSI LUN */
    int type;               /* ZELK_LVM_LV_* */
    unsigned long long size; /* bytes */
    struct _LVM_LV_INFO *next;
} LVM_LV_INFO;

/* One volume group of a space; zeroed heap block. */
typedef struct _LVM_VG_INFO {
    int refCount; /* spaces that hold it; 0 for a record no space shares */
    char szVGName[64];  /* "vg%d" */
    char szVGPath[128]; /* "/dev/vg%d" */
    char szVGUUID[256];
    int designedPVCount;
    unsigned long long totalSize; /* bytes */
    unsigned long long freeSize;
    unsigned long long extentSize;
    int status; /* non-zero normal, 0 crashed */
    PYLIBSZLIST pPVList;
    LVM_LV_INFO *pLVs;
} LVM_VG_INFO;

/* One volume group as the tools list it; zeroed heap block. */
typedef struct _LVM_VG_SB {
    char szVGName[64];
    char szVGPath[128]; /* "/dev/%s" of the name */
    char szVGUUID[256];
    unsigned long long size; /* bytes */
    unsigned long long free;
    unsigned long long extentSize;
    PYLIBSZLIST pPVList;
    LVM_LV_INFO *pLVs;
} LVM_VG_SB;

typedef struct _LVM_VG_SB_LIST {
    LVM_VG_SB *pVG;
    struct _LVM_VG_SB_LIST *next;
} LVM_VG_SB_LIST;

/* One physical volume as pvs lists it. */
typedef struct _LVM_PV_SB {
    char szPVName[128];
    char szVGPath[128]; /* "/dev/%s" of the group, empty unless it begins with "vg" */
    char szVGUUID[256];
    int pvCount;
} LVM_PV_SB;

typedef struct _LVM_PV_SB_LIST {
    LVM_PV_SB *pPV;
    struct _LVM_PV_SB_LIST *next;
} LVM_PV_SB_LIST;

/* Criteria of ZELKLvmVGSbListSearch; either optional. */
typedef struct _LVM_VG_SB_FILTER {
    const char *szVGUUID;
    const char *szPVPath;
} LVM_VG_SB_FILTER;

/* A parsed volume-group path. */
typedef struct _LVM_PATH_INFO {
    int vgNum;
    char szVGPath[128]; /* "/dev/vg%d" */
    char szVGName[64];  /* "vg%d" */
    char szLVName[257]; /* empty when the path names only the group */
} LVM_PATH_INFO;

/* Records. */
LVM_VG_INFO *ZELKLvmVGInfoAlloc(void);
/* Drops one holder: a count of 2 or more is decremented, 0 or 1 frees. */
void ZELKLvmVGInfoFree(LVM_VG_INFO *pVG);
LVM_LV_INFO *LvmLVInfoAlloc(void);
void LvmLVInfoListAppend(LVM_LV_INFO **ppChain, LVM_LV_INFO *pNode);
LVM_LV_INFO *LvmLVInfoListDup(const LVM_LV_INFO *pChain);
void LvmLVInfoListFree(LVM_LV_INFO *pChain);
LVM_VG_SB *ZELKLvmVGSbAlloc(void);
void ZELKLvmVGSbFree(LVM_VG_SB *pVG);
int LvmVGSbListPush(LVM_VG_SB_LIST **ppList, LVM_VG_SB *pVG);
void ZELKLvmVGSbListFree(LVM_VG_SB_LIST *pList);
int LvmPVSbListPush(LVM_PV_SB_LIST **ppList, LVM_PV_SB *pPV);
void LvmPVSbListFree(LVM_PV_SB_LIST *pList);

/* Readers. */
/* Groups listed (0 when none or the build has no RAID support); -1. */
int ZELKLvmVGSbEnum(LVM_VG_SB_LIST **ppList);
/* Physical volumes listed; -1. */
int ZELKLvmPVSbEnum(LVM_PV_SB_LIST **ppList);
/* 1 and the first match; 0 and NULL; -1 without filter or out-pointer. */
int ZELKLvmVGSbListSearch(LVM_VG_SB_LIST *pList, const LVM_VG_SB_FILTER *pFilter,
                          LVM_VG_SB **ppVG);
int ZELKLvmLVUUIDGet(const char *szLVPath, char *szBuf, int cbBuf);
/* "/dev/<vg>/<lv>" of the first logical volume on the physical volume. 0; -1. */
int ZELKLvmGetLVPath(const char *szPVPath, char *szBuf, int cbBuf);
int ZELKLvmPathParse(const char *szPath, LVM_PATH_INFO *pInfo);
int ZELKLvmPVScan(void);

/* Removal. */
int ZELKLvmLVRemove(const char *szVGPath, const char *szLVName);
int ZELKLvmPVRemove(const char *szPVPath);
int ZELKLvmVGRemove(const char *szVGPath);
/* The group, the listed physical volumes (NULL: none) and the device nodes.
 * 0; -1 for a missing path. */
int ZELKLvmRemove(const char *szVGPath, const YLIBSZLIST *pPVList);
/* The logical volume on a physical volume with its mounted companions, then
 * the group and the physical volume. 0; -1. */
int ZELKLvmRmLVPath(const char *szPVPath);
/* Removes the groups and physical volumes listed on the devices of one
 * space: its arrays and their member partitions (gathered before the arrays
 * stop). Physical volumes on any other device are left alone. 0; -1. */
int ZELKLvmPVRemoveAll(const YLIBSZLIST *pSpaceDevices);
int LvmRemoveDev(const char *szVGPath);
int LvmMapperRemove(const char *szVGPath);

/* The platform tools. */
#define ZELK_LVM_VGS "/sbin/vgs"
#define ZELK_LVM_PVS "/sbin/pvs"
#define ZELK_LVM_LVS "/sbin/lvs"
#define ZELK_LVM_LVM "/sbin/lvm"
#define ZELK_LVM_LVREMOVE "/sbin/lvremove"
#define ZELK_LVM_VGREMOVE "/sbin/vgremove"
#define ZELK_LVM_PVREMOVE "/sbin/pvremove"
#define ZELK_DMSETUP "/sbin/dmsetup"
#define ZELK_UMOUNT "/bin/umount"
#define ZELK_RM "/bin/rm"

#ifdef __cplusplus
}
#endif

#endif

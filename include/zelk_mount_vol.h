/* Mounted volumes: the internal volumes (one per volume space) and the
 * volumes of external USB and eSATA disks as one singly linked list, and the
 * volume that holds a path. Every call reads the space list, the mount table
 * and the external-disk tables afresh; nothing is kept and nothing changed. */
#ifndef ZELK_MOUNT_VOL_H
#define ZELK_MOUNT_VOL_H

#ifdef __cplusplus
extern "C" {
#endif

#define ZELK_VOL_DEV_PATH_SIZE 32
#define ZELK_VOL_MOUNT_PATH_SIZE 32

/* diskContainerType of a volume found by path on a USB or eSATA disk. */
#define ZELK_VOL_CONTAINER_EXTERNAL 8

/* Kind flags of ZELKMountVolAllEnum (0 counts as 1). */
#define ZELK_VOL_ENUM_INTERNAL 0x3 /* 1 or 2 */
#define ZELK_VOL_ENUM_USB      0x4
#define ZELK_VOL_ENUM_SATA     0x8

/* What hot-plug scripts say of a USB disk being worked on: the disk's name
 * = "fail", "fsck", "formatting" or "init" (the disk is then not written). */
#define ZELK_USB_DISK_APPLYING_FILE "/tmp/usbdiskapplying"

/* One volume; one zero-filled heap block per node. Fields number to
 * isWritable are the volume's value (ZELKMountVolInfoGet copies exactly
 * these). Strings are cut to their field and always terminated. */
typedef struct _ZELKVOLINFOLIST {
    int number;            /* volume number; 0 for a whole eSATA disk */
    int type;              /* ZELK_VOLUME_* of ylib_volume.h: 1, 2, 4 or 8 */
    int diskContainerType; /* the space's (1, 2, 4); 8 found by path; 0 external lists */
    int fsType;            /* ZELK_FS_* id; -1 internal not mounted; 0 external lists */
    char szDevPath[ZELK_VOL_DEV_PATH_SIZE];     /* block device; empty in external lists */
    int isMounted;
    char szMountPath[ZELK_VOL_MOUNT_PATH_SIZE]; /* /volume1, /volumeUSB2/usbshare */
    unsigned long long ullAvailSize;            /* bytes available to users */
    unsigned long long ullTotalSize;            /* total bytes */
    int isWritable;
    struct _ZELKVOLINFOLIST *pNext;
} ZELKVOLINFOLIST;

/* The first-only pointer of the enumerations: NULL lists every volume, any
 * other value asks each enumeration for its first volume only. */

/* The internal volumes sorted by number (unmounted ones too); NULL when
 * there are none or on failure (logged). */
ZELKVOLINFOLIST *ZELKMountVolInfoEnum(const int *pFirstOnly);

/* The volumes of the kinds asked for: the USB and then the eSATA nodes put
 * in front of the internal list. NULL when there are none. */
ZELKVOLINFOLIST *ZELKMountVolAllEnum(const int *pFirstOnly, int flags);

/* The volume that holds the path: 0 and fields number to isWritable of
 * *pOut filled (pOut may be NULL for an internal path); -1 (0x0D00 bad path
 * or too few components, 0x0200, 0x0600 not mounted or not found). */
int ZELKMountVolInfoGet(const char *szPath, ZELKVOLINFOLIST *pOut);

/* Frees every node of the list (NULL accepted); NULL. */
ZELKVOLINFOLIST *ZELKMountVolInfoFree(ZELKVOLINFOLIST *pList);

/* The mounted volumes of the USB disks, or of the eSATA disks, put in front
 * of the list; the new head (the list unchanged on failure, logged). */
ZELKVOLINFOLIST *ZELKMountVolUSBEnum(const int *pFirstOnly, ZELKVOLINFOLIST *pList);
ZELKVOLINFOLIST *ZELKMountVolSATAEnum(const int *pFirstOnly, ZELKVOLINFOLIST *pList);

#ifdef __cplusplus
}
#endif

#endif

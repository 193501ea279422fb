/* External disks and the ports disks hang on: the port class of a disk name
 * by the port bitmasks of the build's configuration, and the unmounting of
 * ISO and network mounts below a path. */
#ifndef ZELK_EXTERNAL_DISK_H
#define ZELK_EXTERNAL_DISK_H

#include <stdint.h>

#include "ylib_list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The port class of a disk. */
typedef enum {
    ZELK_PORT_NOT_CLASSIFIED = 0, /* bad name, or the USB bitmask is missing */
    ZELK_PORT_INTERNAL = 1,       /* internal bay */
    ZELK_PORT_ESATA = 2,          /* eSATA port */
    ZELK_PORT_ESATA_PM = 3,       /* eSATA disk behind a port multiplier */
    ZELK_PORT_USB = 4,            /* USB port */
    ZELK_PORT_BOOT = 5,           /* the boot device ("zelkboot") */
    ZELK_PORT_ISD = 6,            /* other internal device ("isd...") */
    ZELK_PORT_CACHE = 7,          /* SSD cache port */
    ZELK_PORT_NONE = 8            /* no bitmask holds the disk */
} DISK_PORT_TYPE;

/* The build's configuration file and its four port bitmasks (hexadecimal;
 * bit n is the disk "sd" followed by 'a' + n). */
#define ZELK_PORT_CONF "/etc.defaults/zelkinfo.conf"
#define ZELK_PORT_KEY_USB "usbportcfg"
#define ZELK_PORT_KEY_ESATA "esataportcfg"
#define ZELK_PORT_KEY_INTERNAL "internalportcfg"
#define ZELK_PORT_KEY_CACHE "cacheportcfg"

/* Where the kernel lists the disks behind each port multiplier: the key
 * "zelk_device_list" of "<host>/zelk_pm_info", comma-separated "/dev/" paths. */
#define ZELK_SCSI_HOST_DIR "/sys/class/scsi_host/"

/* The port class of a device path or disk name (/dev/sdc3 or sdc); 0 for
 * NULL. The bitmasks are read on the first call and kept, and read again
 * while the USB mask is still 0. */
DISK_PORT_TYPE ZELKExternalDiskPortCheck(const char *szDevPath);

/* The program that removes one mount point of an ISO image or a network
 * share: run with "--remove" and the mount point; exit status 0 on success. */
#define ZELK_MOUNT_TOOL "/usr/zelk/bin/zelkmount"

/* Unmount modes: the path and everything below it, or the path itself. */
#define ZELK_UNMOUNT_TREE 1
#define ZELK_UNMOUNT_ONE 0

/* Unmounts the mounts of the types in uMask (file-system type bits, only
 * cifs, iso9660 and udf are looked at) at szPath, or also below it in mode
 * ZELK_UNMOUNT_TREE, deepest first. 0 (also when the mask holds none of the
 * three); -1 (0x0D00 NULL path, 0x0200 path of 4095 characters or more,
 * 0x0900 mount table unreadable, or the first failed removal). */
int ZELKFSIsoRemoteUnmount(const char *szPath, unsigned int uMask, int mode);

/* The hot-plug GUID tables (disk name = GUID) and the persistent postfix
 * maps (decimal postfix number n of "USB Disk n" = the GUID owning it). */
#define ZELK_USB_GUID_TABLE "/tmp/usbguidtab"
#define ZELK_ESATA_GUID_TABLE "/tmp/esataguidtab"
#define ZELK_USB_POSTFIX_MAP "/usr/zelk/etc/usbno_guid.map"
#define ZELK_ESATA_POSTFIX_MAP "/usr/zelk/etc/esatano_guid.map"

/* The postfix number of a disk of port type ZELK_PORT_ESATA or
 * ZELK_PORT_USB, by its GUID. 0; -1 (*pNumber -1; 0x0D00 bad arguments,
 * 0x2000 no GUID for the disk; another port type is logged). */
int ZELKDiskDevGetPostfixNumber(const char *szName, int *pNumber, int portType);

/* The postfix number that the port type's map gives the GUID. 0; -1
 * (*pNumber -1; 0x0D00 bad arguments, 0x0200; no code when no number). */
int ZELKDiskGUIDGetPostfixNumber(const char *szGUID, int *pNumber, int portType);

/* The card reader's device path below /sys (beginning /devices/), one line. */
#define ZELK_CARD_READER_FILE "/tmp/cardreader"

/* 1 when the disk's /sys/block/<name>/device lies at or below the card
 * reader's device path, else 0 (also on any failure). */
int DiskIsCardReader(const char *szName);


/* The disks of a port type found under /sys/block ("sd*"; "zelkboot" for
 * ZELK_PORT_BOOT, "isd*" for ZELK_PORT_ISD), appended to the list, which is
 * then sorted ascending. 0 (also when none); -1 (NULL list, unknown type,
 * glob failure). */
int ZELKExternalDiskPortEnum(int portType, PYLIBSZLIST *ppList);

/* As ZELKExternalDiskPortEnum, each name followed by one blank in the
 * buffer (text that does not fit is cut). 0; -1. */
int ZELKExternalDiskPortEnumSimple(int portType, char *szBuf, int cbBuf);

/* The hot-plug table of the eSATA disks (disk name = anything). */
#define ZELK_SATA_TABLE "/tmp/satatab"

/* Kind flags of ZELKUSBDevEnum. */
#define ZELK_USB_ENUM_DISK        0x02 /* "sd..." or "usb..." of the USB table */
#define ZELK_USB_ENUM_PRINTER     0x04 /* "lp..." */
#define ZELK_USB_ENUM_NET_PRINTER 0x08 /* "ip..." */
#define ZELK_USB_ENUM_SATA        0x10 /* "sd..." of the eSATA table */

/* Names of the hot-plug table's devices of the kinds asked for (disks only
 * when their /dev node opens). The buffer receives a pointer per name from
 * its start and the names from its end downward; *pcbNeeded is the room all
 * names take (each its length plus sizeof(char *) plus one). A NULL buffer
 * with size 0 only counts. Number of names (0 when the table is missing);
 * -1 (0x0D00 bad arguments, 0x0100 buffer too small, 0x0A00 read error). */
int ZELKUSBDevEnum(int flags, char **rgszNames, int cbBuf, int *pcbNeeded);

/* 1 when the eSATA table names a device, else 0 (0x0A00 set on a read
 * error). */
int ZELKSataDevEnum(void);

/* The marker text a backup disk made by this system carries in the sector
 * before its single partition, and where that partition starts. */
#define ZELK_BKP_DISK_MARKER "U6S5B4B3K2P1M0G"
#define ZELK_BKP_DISK_PART_START 16065

/* 0 when the disk is a backup disk made by this system (its marker sector
 * is then in pSector, ZELK_DISK_SECTOR_SIZE bytes) with *pFsId the file-system id
 * of its partition (ZELK_FS_*, -1 unknown); -1 not one, or failure. */
int ZELKUSBBkpIsDevBkpDisk(const char *szName, unsigned char *pSector, int *pFsId);

/* ---- Volume records of external disks ---- */

#define EXT_DISK_MAX_PARTS 512

/* Status of a record or partition entry. */
#define EXT_DISK_STATUS_NORMAL  0
#define EXT_DISK_STATUS_CORRUPT 1 /* "corrupt" in the mount options */
#define EXT_DISK_STATUS_CRASHED 2 /* cannot be sized, read, numbered or measured */

/* Kinds of ZELKVolPartsInfoGetByDev. */
#define EXT_DISK_KIND_SATA 0
#define EXT_DISK_KIND_USB  1 /* a USB disk or the card reader */

/* One external disk's mounted file system. */
typedef struct {
    uint64_t ullTotalMB; /* size in MiB, rounded up */
    uint64_t ullUsedMB;  /* ullTotalMB minus the MiB available to users */
    int32_t status;      /* EXT_DISK_STATUS_* */
    char szShareName[128];
    char szSharePath[128];
    char szFsType[64]; /* of the mount table, "fuseblk" shown as "ntfs" */
    char szDisplayName[64];
    char szMountPath[128];
} EXT_DISK_VOL_INFO;

/* One mounted partition of an external disk. */
typedef struct {
    int32_t partNum; /* digits after the disk's name in the device, -1 whole disk */
    uint64_t ullTotalMB;
    uint64_t ullUsedMB;
    int32_t status; /* EXT_DISK_STATUS_* */
    char szShareName[128];
    char szSharePath[128]; /* empty when the name came from the mount point */
    char szFsType[64];
    char szDisplayName[64];
    char szMountPath[128];
    int32_t isPresent; /* 1 for every filled entry */
} EXT_PART_INFO;

/* One external disk with its mounted partitions (about 300 KiB: keep it on
 * the heap). */
typedef struct {
    uint64_t ullDiskSizeMB; /* 512-byte sectors divided by 2048 */
    uint64_t ullReserved;   /* always 0 */
    int32_t status;         /* EXT_DISK_STATUS_NORMAL or _CRASHED */
    int32_t isBackupDisk;   /* a backup disk without an ordinary share */
    int32_t count;          /* partition entries filled */
    int32_t postfixNum;     /* -1 when unknown */
    char szDisplayName[64];
    char szFsName[64]; /* an unmounted backup disk's file-system name */
    char *pShareNames[EXT_DISK_MAX_PARTS]; /* entry i: parts[i].szShareName */
    EXT_PART_INFO parts[EXT_DISK_MAX_PARTS];
} EXT_DISK_PARTS_INFO;

/* The mounted file system of a USB disk (such as sdq) with its share and
 * display names; problems of the disk show in status. 0; -1 (0x0D00, 0x0200,
 * 0x0900 mount table unreadable). */
int ZELKDiskUSBDevGetVolInfo(const char *szName, EXT_DISK_VOL_INFO *pInfo);

/* As ZELKDiskUSBDevGetVolInfo for an eSATA disk; the share is the first
 * eSATA share whose path begins with the mount point. 0; -1. */
int ZELKSataGetVolInfo(const char *szName, EXT_DISK_VOL_INFO *pInfo);

/* Every mounted partition of the disk (kind EXT_DISK_KIND_USB or
 * EXT_DISK_KIND_SATA) into the cleared record. 0; -1 (0x0D00, 0x0200,
 * 0x0900). */
int ZELKVolPartsInfoGetByDev(const char *szName, EXT_DISK_PARTS_INFO *pInfo, int kind);

#ifdef __cplusplus
}
#endif

#endif

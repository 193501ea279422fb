/* External disks and the ports disks hang on: the port class of a disk name
 * by the port bitmasks of the build's configuration, and the unmounting of
 * ISO and network mounts below a path. */
#ifndef ZELK_EXTERNAL_DISK_H
#define ZELK_EXTERNAL_DISK_H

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

#ifdef __cplusplus
}
#endif

#endif

/* File-service control: stopping, starting, restarting and reloading the
 * appliance's daemons by a mask of service bits; the dynamic-DNS daemon, the
 * FTP switch and the PPPoE connection with its settings. */
#ifndef ZELK_SERVICE_H
#define ZELK_SERVICE_H

#include <stdint.h>

#include "ylib_plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Actions. */
#define ZELK_SERVICE_STOP    1
#define ZELK_SERVICE_START   2
#define ZELK_SERVICE_RESTART 3
#define ZELK_SERVICE_RELOAD  4

/* Service bits of the request mask. Bits 0x200000, 0x1000000, 0x8000000,
 * 0x10000000, 0x20000000 and 0x40000000 have no handler and are ignored. */
#define ZELK_SERVICE_AFP          0x1u
#define ZELK_SERVICE_MEDIA        0x2u       /* media server */
#define ZELK_SERVICE_SMB          0x4u
#define ZELK_SERVICE_CRON         0x8u
#define ZELK_SERVICE_FTP          0x10u
#define ZELK_SERVICE_SURV_GROUP   0x20u      /* surveillance and the daemons it needs */
#define ZELK_SERVICE_WEB_USER     0x40u
#define ZELK_SERVICE_THUMB        0x80u      /* thumbnail daemon */
#define ZELK_SERVICE_NETBKP       0x100u     /* network backup */
#define ZELK_SERVICE_REPORT_200   0x200u     /* reported only (0x40) */
#define ZELK_SERVICE_PRINT        0x400u     /* both printing daemons */
#define ZELK_SERVICE_REPORT_800   0x800u     /* reported only (0x1000) */
#define ZELK_SERVICE_INDEX        0x1000u    /* indexing daemon */
#define ZELK_SERVICE_SURV         0x2000u    /* surveillance alone */
#define ZELK_SERVICE_FLV          0x4000u    /* video conversion daemon */
#define ZELK_SERVICE_NFS          0x8000u
#define ZELK_SERVICE_RECOVER      0x10000u   /* removes the recovery marks */
#define ZELK_SERVICE_ZEROCONF     0x20000u   /* zero-configuration daemon */
#define ZELK_SERVICE_RELAY        0x40000u   /* relay daemon */
#define ZELK_SERVICE_LOGD         0x80000u   /* log daemon */
#define ZELK_SERVICE_ISCSI        0x100000u  /* iSCSI target */
#define ZELK_SERVICE_WEBDAV       0x400000u
#define ZELK_SERVICE_NSLCD        0x800000u  /* LDAP name-service daemon */
#define ZELK_SERVICE_SLAPD        0x2000000u /* LDAP server */
#define ZELK_SERVICE_SFTP         0x4000000u
#define ZELK_SERVICE_WEB_SYS      0x80000000u

/* "Done" bits of the result, a numbering of their own. */
#define ZELK_SERVICE_DONE_AFP      0x1u
#define ZELK_SERVICE_DONE_SMB      0x4u
#define ZELK_SERVICE_DONE_FTP      0x8u
#define ZELK_SERVICE_DONE_MYSQL    0x10u
#define ZELK_SERVICE_DONE_PGSQL    0x20u
#define ZELK_SERVICE_DONE_200      0x40u      /* bit 0x200's report */
#define ZELK_SERVICE_DONE_NETBKP   0x80u
#define ZELK_SERVICE_DONE_MEDIA    0x100u
#define ZELK_SERVICE_DONE_WEB      0x200u     /* any of the three web servers */
#define ZELK_SERVICE_DONE_PRINT    0x800u
#define ZELK_SERVICE_DONE_800      0x1000u    /* bit 0x800's report */
#define ZELK_SERVICE_DONE_INDEX    0x2000u
#define ZELK_SERVICE_DONE_CRON     0x4000u
#define ZELK_SERVICE_DONE_THUMB    0x8000u
#define ZELK_SERVICE_DONE_SURV     0x10000u
#define ZELK_SERVICE_DONE_FLV      0x20000u
#define ZELK_SERVICE_DONE_NFS      0x40000u
#define ZELK_SERVICE_DONE_ZEROCONF 0x80000u
#define ZELK_SERVICE_DONE_RELAY    0x100000u
#define ZELK_SERVICE_DONE_LOGD     0x200000u
#define ZELK_SERVICE_DONE_ISCSI    0x400000u
#define ZELK_SERVICE_DONE_NSLCD    0x1000000u
#define ZELK_SERVICE_DONE_SLAPD    0x8000000u
#define ZELK_SERVICE_DONE_SFTP     0x10000000u

/* What the event bits add to the mask before any work. */
#define ZELK_SERVICE_WIDEN_IP       0x160005u
#define ZELK_SERVICE_WIDEN_HOSTNAME 0x20005u
#define ZELK_SERVICE_WIDEN_MTU      0x7c7fd7fdu

/* The file services that a change of shared folders or accounts reloads:
 * AFP, SMB, FTP, NFS and SFTP. */
#define ZELK_SERVICE_FILE_SERVICES 0x4008015u

/* Event bits of the plug-in record. */
#define ZELK_SERVICE_EVENT_IP       0x1
#define ZELK_SERVICE_EVENT_HOSTNAME 0x2
#define ZELK_SERVICE_EVENT_MTU      0x4

/* The record handed to the "service" plug-ins; a caller's event record has
 * this type and only its event bits are read. */
typedef struct _tag_SERVICE_PLUGIN_DATA {
    PLUGIN_COMMON_DATA plugin;
    int event;   /* ZELK_SERVICE_EVENT_* */
    int action;  /* ZELK_SERVICE_* */
    int result;
} SERVICE_PLUGIN_DATA, *PSERVICE_PLUGIN_DATA;

/* Acts on every service of the mask (widened by the event bits of pEvent,
 * which may be NULL) under the "srvmgr" lock, one after the other in a fixed
 * order; another action number does nothing. The mask of "done" bits of the
 * services acted on, or -1 (0x0D00 for an empty mask without event bits;
 * none of its own when the lock is busy or the plug-ins cannot start). With
 * an event record the "service" plug-ins run before and after the work and
 * their arguments carry the result; the caller's record is only read. */
int YLIBNetService(uint32_t mask, int action, PSERVICE_PLUGIN_DATA pEvent);

/* Reloads the file services (ZELK_SERVICE_FILE_SERVICES): the result of
 * YLIBNetService. */
int ZELKServiceFileServicesReload(void);

/* ---- Dynamic DNS, FTP and PPPoE ---- */

/* The PPPoE settings: "ETH" and "USER" of "/etc/ppp/pppoe.conf" and the
 * password of the user's line in "/etc/ppp/pap-secrets". */
typedef struct _tag_ZELKPPPOECONF {
    char szEth[16];
    char szUser[256];
    char szPass[32];
} ZELKPPPOECONF, *PZELKPPPOECONF;

#define ZELK_PPPOE_CONF        "/etc/ppp/pppoe.conf"
#define ZELK_PPPOE_SECRETS     "/etc/ppp/pap-secrets"
#define ZELK_PPPOE_SECRETS_TMP "/etc/ppp/pap-secrets.tmp"
#define ZELK_PPPOE_START       "/usr/sbin/adsl-start"
#define ZELK_PPPOE_STOP        "/usr/sbin/adsl-stop"
/* The exit status of the start command that is passed on as it is. */
#define ZELK_PPPOE_START_STATUS_19 19

/* Stops (1), starts (2), restarts (3) or reloads (4) the dynamic-DNS
 * daemon. 1 done or nothing to do; 0 the daemon does not run (1 and 4); -1. */
int ZELKServiceDDNSDaemonAction(int action);
/* 1 when "runftpd" is "yes" and an ftpd runs; 0; -1. */
int ZELKServiceFTPIsRunning(void);
/* Sets "runftpd" and starts (1) or stops (0) the FTP service. 0; -1. */
int ZELKServiceFTPEnable(int op);
/* 1 when PPPoE is on and its connection runs; 0; -1. A connection that runs
 * while PPPoE is off is stopped; with blFix, PPPoE that is on without its
 * connection is switched off. */
int ZELKServicePPPoEIsRunning(int blFix);
/* Switches PPPoE on (1) or off (0) and starts or stops the connection. 0;
 * 19 (the start command's status); -1. The switch goes back when it fails. */
int ZELKServicePPPoEEnable(int op);
/* Reads the interface, the user name and its password. 0; -1. */
int ZELKServicePPPoEConfGet(ZELKPPPOECONF *pConf);
/* Writes them. The interface is a safe interface name, the user letters,
 * digits and "@._-+#%:/" only, the password without CR or LF and not
 * beginning with "@"; else 0x0D00 and nothing changes. 0; -1. */
int ZELKServicePPPoEConfSet(const ZELKPPPOECONF *pConf);

/* Appliance services that keep their data in a folder of a data volume. */
#define ZELK_SERVICE_ID_WEB          1
#define ZELK_SERVICE_ID_PHOTO        2
#define ZELK_SERVICE_ID_NETBACKUP    3
#define ZELK_SERVICE_ID_DOWNLOAD     4
#define ZELK_SERVICE_ID_VIDEO        5
#define ZELK_SERVICE_ID_MUSIC        6
#define ZELK_SERVICE_ID_MYSQL        7
#define ZELK_SERVICE_ID_SPOOL        8
#define ZELK_SERVICE_ID_SURVEILLANCE 9
#define ZELK_SERVICE_ID_HOMES        10
#define ZELK_SERVICE_ID_PGSQL        11

/* The id of the service whose shared folder has this name (ignoring case)
 * when this appliance supports it, else 0; 0 with 0x0D00 for a missing or
 * empty name. */
int ZELKServiceIdGet(const char *szName);

/* ---- Service folders and links ---- */

#define ZELK_SERVICE_LINK_DIR "/var/services"
/* Where service description files are installed (places 1 and 2). */
#define ZELK_SERVICE_CONF_DIR_SYSTEM "/usr/zelk/etc/services.d"
#define ZELK_SERVICE_CONF_DIR_LOCAL  "/usr/local/etc/services.d"
#define ZELK_SERVICE_CONF_PLACE_SYSTEM 1
#define ZELK_SERVICE_CONF_PLACE_LOCAL  2

/* Folder kinds: where a service's data folder lies on a volume. */
#define ZELK_SERVICE_FOLDER_HIDDEN   0 /* "@<name>" at the volume's top */
#define ZELK_SERVICE_FOLDER_SHARE    1 /* a shared folder "<name>" */
#define ZELK_SERVICE_FOLDER_DATABASE 2 /* "@database/<name>" */

/* Error codes of the installer. */
#define ZELK_SERVICE_ERR_INSTALL 0x3B00 /* the copy failed */

#define ZELK_SERVICE_TEXT_SIZE   52
#define ZELK_SERVICE_FOLDER_SIZE 128

/* One service on this appliance (caller-owned). */
typedef struct _tag_ZELKSERVICEINFO {
    int id;                                   /* 1 to 11 */
    int linked;                               /* the link leads to an existing folder */
    char szName[ZELK_SERVICE_TEXT_SIZE];
    char szLinkPath[ZELK_SERVICE_TEXT_SIZE];  /* "/var/services/<link>" */
    char szEnableKey[ZELK_SERVICE_TEXT_SIZE]; /* "" when the service has none */
    char szLinkValue[ZELK_SERVICE_TEXT_SIZE]; /* the link's target as read, "" without link */
    char szVolume[ZELK_SERVICE_TEXT_SIZE];    /* the target's volume, "" without link */
    char szFolder[ZELK_SERVICE_FOLDER_SIZE];  /* data folder name inside a volume */
    int supported;
    int folderKind;                           /* ZELK_SERVICE_FOLDER_* */
    int tableFlag;                            /* carried for callers */
    int volumeKinds;                          /* ZELK_VOLUME_* bits the data may live on */
    int fsExclusion;                          /* file-system types it may not live on */
    int external;                             /* the volume is a USB or eSATA one */
} ZELKSERVICEINFO, *PZELKSERVICEINFO;

/* Fills the record of a service: 1 when its link leads to an existing
 * folder, 0 when there is no link or it leads to no folder, -1 (0x0D00 for
 * an id outside 1-11 or no record; 0x8000 when the link exists but cannot be
 * read, the record filled all the same). */
int ZELKServiceSettingGet(int id, PZELKSERVICEINFO pInfo);

/* Reads a link into szValue and the volume of its target into szVolume
 * (left empty when the target is not a normalised path below a volume): 1
 * when the target is an existing folder, 0 when it is not or there is no
 * link; -1 (0x0D00 bad arguments, 0x8000 unreadable link, 0x0100 a target
 * longer than szValue holds). */
int ZELKServiceVolumeGetByLink(const char *szLinkPath, char *szValue, int cbValue,
                               char *szVolume, int cbVolume);

/* Points the service's link at szTarget, a normalised path below a volume
 * (else 0x0D00), making "/var/services" first when it is not a folder. 0;
 * -1 (0x2900 disk full, 0x3C00 folder not made). */
int ZELKServiceLinkSet(int id, const char *szTarget);

/* Removes the service's link; nothing there is success. 0; -1. */
int ZELKServiceLinkRemove(int id);

/* After a shared folder was renamed: the old name's service link goes, the
 * new name's points at szNewPath. 0 once the three arguments are there
 * (failures are logged); -1 with 0x0D00. */
int ZELKServiceShareUpdate(const char *szOldName, const char *szNewName, const char *szNewPath);

/* The data-folder name of a service by its folder kind. 0; -1 (0x0D00, an
 * unknown kind); the size the buffer needs (name and NUL) with 0x0200 when
 * it does not fit. */
int ZELKServiceFolderNameGet(const ZELKSERVICEINFO *pInfo, char *szFolder, int cbFolder);

/* Copies a service description file into the folder of place 1 or 2
 * (made first), over an installed one of the same name. 0; -1 (0x0D00,
 * 0x0700 no such file, 0x3C00 folder not made, 0x3B00 copy failed). */
int ZELKServiceConfInstall(const char *szFile, int place);

/* 0 when the file exists and the folder holds nothing of its base name;
 * -1 (0x0D00, 0x0700 no file, 0xC000 already there). */
int ZELKServiceConfFileVerify(const char *szFile, const char *szFolder);

/* ---- Service placement on volumes ---- */

struct _ZELKVOLINFOLIST;

/* A service's data is larger than the room on the volume it should go to. */
#define ZELK_SERVICE_ERR_NO_ROOM 0x2500
/* Owner, group and mode of the data folders and "@database" made here. */
#define ZELK_SERVICE_DATA_UID  1024
#define ZELK_SERVICE_DATA_GID  100
#define ZELK_SERVICE_DATA_MODE 0755
#define ZELK_SERVICE_DATABASE_DIR "@database"

/* Every folder these operations make, move or remove, and every link
 * target they set, is a normalised path below a volume ("/volume..." and
 * components, none "." or "..", no "//") that fits ZELK_SERVICE_TEXT_SIZE;
 * anything else is refused with 0x0D00 before it is touched. */

/* Places the service of a share name of the table ("web", "photo",
 * "NetBackup", "download", "video", "music", "mysql", "printer",
 * "surveillance", "homes", "pgsql"; matched exactly). 0; -1 (0x0D00 for
 * NULL; no code of its own for a name not in the table). */
int ZELKServiceShareSetByName(const char *szShareName);
/* Places a service on the volume of its link, or on a chosen one. 0; -1. */
int ZELKServiceShareSetById(int id);
/* Places a service on a volume: its folder or default shared folder made
 * when missing, its data moved there when it was linked to another volume,
 * then its link set (left as it is when the volume does not change). In
 * that order; a failure stops it, so the link never leads to a volume
 * whose folder was not made or whose data did not move. 0; -1. */
int ZELKServiceSet(int id, const char *szVolPath);
/* Creates the service's default shared folder (folder kind 1; an existing
 * share is success) or its data folder with its parents (kinds 0 and 2;
 * uid 1024, gid 100, 0755) at the path. 0; -1. */
int ZELKServiceVolumeSet(const ZELKSERVICEINFO *psInfo, const char *szSharePath);
/* Moves a kind 0 or 2 service's data from the record's volume to the new
 * one once its size fits the new volume's room (else 0x2500 and nothing
 * moves); kind 1 is left to the shared-folder code (0). 0; -1. */
int ZELKServiceVolumeChange(const ZELKSERVICEINFO *pServ, const char *szNewVolume);
/* Removes the service's default shared folder with its data (kind 1,
 * 0x1400 when it does not exist) or the folder its link leads to. 0; -1. */
int ZELKServiceShareRemove(const ZELKSERVICEINFO *psInfo);
/* ZELKServiceNewVolumeDecide over the mounted volumes. */
int ZELKServiceNewVolumeGet(const ZELKSERVICEINFO *psInfo, char *szVolume, int cbVolume);
/* The volume that already holds the service's data, else the first volume
 * of the list (NULL: every mounted volume of the service's kinds, in the
 * order of ZELKMountVolAllEnum) that is mounted, writable, of a kind and a
 * file system the service takes and that ZELKServiceVolumeAllowed accepts.
 * 1 with its mount path; 0 none (0x8300); -1 (0x0D00, 0x0100 too small). */
int ZELKServiceNewVolumeDecide(const struct _ZELKVOLINFOLIST *pList, const ZELKSERVICEINFO *psInfo,
                               char *szVolume, int cbVolume);
/* 1 when the volume may hold service data, else 0: an internal volume of an
 * appliance without "supportraidcross" only when its space lies on internal
 * disks only (container type 2). */
int ZELKServiceVolumeAllowed(const struct _ZELKVOLINFOLIST *pVol);
/* The volume that holds the service's data folder (kinds 0 and 2) or its
 * default shared folder (kind 1). 1 found; 0; -1 (0x0D00). */
int ZELKServiceDataSearch(const struct _ZELKVOLINFOLIST *pList, const ZELKSERVICEINFO *psInfo,
                          char *szVolume, int cbVolume);
/* The first mounted, writable volume of the kinds, not excluded by its file
 * system, on which "<mount path>/<folder>" is a folder. 1; 0; -1. */
int ZELKServiceIDataScan(const struct _ZELKVOLINFOLIST *pList, const char *szFolder,
                         char *szVolume, int cbVolume, int volumeKinds, int fsExclusion);
/* The folder that holds a shared folder (the parent of its path). 1; 0 no
 * such share; -1 (0x0D00, 0x0100, the look-up's code). */
int ZELKServiceVolumeGetByShare(const char *szShareName, char *szVolume, int cbVolume);
/* 0 for a mask of 0 or a type whose bit is not in it, 1 when it is, -1 for
 * a type without a bit (3, above 6) and a mask that is not 0. Bits: type 0
 * 0x1, 1 0x2, 2 0x4, 4 0x10, 5 0x20, 6 0x40. */
int ZELKServiceIFSTypeInMask(int fsType, int mask);
/* 1 when "<volume>[/<sub-folder>]/<folder>" holds more bytes than the new
 * volume has free, 0 when it fits, -1 for a missing or empty argument. */
int CheckTargetFolderSize(const char *szFolder, const char *szSubFolder, const char *szVolume,
                          const char *szNewVolume);
/* 1 when the folder holds nothing but "." and ".."; else 0 (0x0D00 no path,
 * 0xA100 missing or not a folder, 0x8000 another failure to open). */
int ZELKServiceFolderIsEmpty(const char *szPath);

/* ---- PHP of the web server ---- */
#define ZELK_PHP_EXTENSION_INI    "/usr/zelk/etc/php/extension.ini"
#define ZELK_PHP_USER_SETTING_INI "/usr/zelk/etc/php/user-setting.ini"

/* Rewrites the extension list with the extension's line switched on
 * ("extension = NAME") or off (";extension = NAME"); other lines that
 * mention the name are dropped, an extension without a line is not added.
 * The list keeps its owner and mode. 0; -1 (the list kept, no temporary
 * file left). */
int ZELKServicePHPExtensionSet(const char *szExtension, int blEnable);

/* Adds the folder in front of open_basedir (unless its text is in the value
 * already) or removes it as a whole ":" item. 0; -1. */
int ZELKServicePHPOpenBaseDirSet(const char *szFolder, int blAdd);

#ifdef __cplusplus
}
#endif

#endif

/* The backup task sets: network backup to another server, local backup to
 * an internal, USB or eSATA destination, and backup to an S3 bucket, one
 * set per section of an ini-style file of each kind; their records, the
 * builders, frees and writers, the backup library's logger and the host
 * identity the records take their default task id from; and the DOS archive
 * bit that marks a file or folder as changed since the last backup; and the
 * working helpers the backup and restore programs share (the share working
 * list, work folders, server addresses, a shell-safe command formatter). */
#ifndef ZELK_BACKUP_H
#define ZELK_BACKUP_H

#include "ylib_hash.h"
#include "ylib_list.h"
#include "zelk_net.h"
#include "zelk_share.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Backup kinds. */
#define ZELK_BKP_KIND_NET   0
#define ZELK_BKP_KIND_LOCAL 1
#define ZELK_BKP_KIND_S3    2

#define ZELK_NETBKP_CONF   "/etc/zelknetbkp.conf"
#define ZELK_LOCALBKP_CONF "/etc/zelklocalbkp.conf"
#define ZELK_NETBKPS3_CONF "/etc/zelknetbkps3.conf"

/* Logger modules. */
#define ZELK_BKP_LOG_GENERAL 0
#define ZELK_BKP_LOG_LOCAL   1
#define ZELK_BKP_LOG_NET     2
#define ZELK_BKP_LOG_S3      3

/* Longest set name. */
#define ZELK_BKP_SET_NAME_MAX 194
/* Buffer the builders make the host-MAC id in. */
#define ZELK_BKP_HOST_MAC_SIZE 80

/* Line form of the writers: a tab, the key, "=", the value in quotes. */
#define ZELK_BKP_LINE_FORMAT "\t%s=\"%s\"\n"

/* Destination types of a local task set ("dest_type"). */
#define ZELK_LOCALBKP_DEST_NONE     (-1)
#define ZELK_LOCALBKP_DEST_INTERNAL 0
#define ZELK_LOCALBKP_DEST_USB      1
#define ZELK_LOCALBKP_DEST_ESATA    2
#define ZELK_LOCALBKP_DEST_USBBKP   3
#define ZELK_LOCALBKP_DEST_ESATABKP 4

/* Data versions ("data_version"). */
#define ZELK_NETBKP_DATA_V1 1 /* "nxo_3_0" */
#define ZELK_NETBKP_DATA_V2 2 /* "nxo_3_1" */

/* Every string of a record built here is a heap string of its own, never
 * NULL; the record's free operation releases them. */
typedef struct _tag_ZELKNETBKPCONF {
    int lastBkpStatus;      /* "last_bkp_status", -1 */
    int ssh;                /* "ssh", 0 */
    int compression;        /* "compression" (written as "data_compression"), 0 */
    int blockBkp;           /* "blockbkp", 0 */
    int incrBkp;            /* "incrbkp", 0 */
    int metadataBkp;        /* "metadatabkp", 1 */
    int eaBkp;              /* "zelkeabkp", 1 */
    int serverType;         /* "server_type", 1 */
    char *szSetName;        /* the section name */
    char *szServer;         /* "bkp_server" */
    char *szServerIp;       /* "bkp_ip" */
    char *szAuthUser;       /* "bkp_auth_user" */
    char *szServerPass;     /* "server_pass", passed through */
    char *szLastBkpTime;    /* "last_bkp_time" */
    char *szModule;         /* "bkp_module" */
    char *szServerPass2;    /* "server_pass2": Base64 of the enciphered password */
    char *szFolders;        /* "bkp_folders" */
    char *szApps;           /* "bkp_apps" */
    int dataVersion;        /* "data_version", 1 */
    char *szPlainPass;      /* "server_pass2" deciphered; not stored */
    char *szLastBkpUser;    /* "last_bkp_user" */
    char *szDestDir;        /* "dest_directory", the host-MAC id */
    char *szTaskId;         /* "task_id", the host-MAC id and "_0" */
    int maxConfVersion;     /* "maxConfVersion", 1 */
    int bandwidthLimit;     /* "bandwidthlimit", 0 */
    int blBandwidthLimit;   /* 1 when "bandwidthlimit" is set and not "0" */
} ZELKNETBKPCONF, *PZELKNETBKPCONF;

typedef struct _tag_ZELKNETBKPS3CONF {
    int lastBkpStatus;      /* "last_bkp_status", -1 */
    int ssh;                /* "ssh", 0 */
    int incrBkp;            /* "incrbkp", 0 */
    int metadataBkp;        /* "metadatabkp", 1 */
    int eaBkp;              /* "zelkeabkp", 1 */
    int rrs;                /* "RRS" (reduced redundancy storage), 0 */
    char *szSetName;
    char *szAccessKey;      /* "accesskey" */
    char *szSecretKey;      /* "secretkey", still enciphered */
    char *szLastBkpTime;    /* "last_bkp_time" */
    char *szBucket;         /* "bucket_name" */
    char *szFolders;        /* "bkp_folders" */
    char *szApps;           /* "bkp_apps" */
    char *szDestDir;        /* "dest_directory", the host-MAC id */
    char *szTaskId;         /* "task_id", the host-MAC id and "_0" */
    int maxConfVersion;     /* "maxConfVersion", 1 */
} ZELKNETBKPS3CONF, *PZELKNETBKPS3CONF;

typedef struct _tag_ZELKLOCALBKPCONF {
    int destType;           /* "dest_type" as ZELK_LOCALBKP_DEST_* */
    int incrBkp;            /* "incrbkp", 0 */
    int metadataBkp;        /* "metadatabkp", 1 */
    int eaBkp;              /* "zelkeabkp", 1 */
    char *szSetName;
    char *szDestId;         /* "dest_id" */
    char *szDestShare;      /* "dest_share" */
    char *szFolders;        /* "bkp_folders" */
    char *szApps;           /* "bkp_apps" */
    char *szLastBkpTime;    /* "last_bkp_time" */
    char *szLastBkpResult;  /* "last_bkp_result" */
    char *szDestDir;        /* "dest_directory", "LocalBackup" */
    char *szTaskId;         /* "task_id", the host-MAC id and "_0" */
    int maxConfVersion;     /* "maxConfVersion", 1 */
} ZELKLOCALBKPCONF, *PZELKLOCALBKPCONF;

/* Every set of the kind's file, in file order, into a new array of records
 * (*ppSets NULL when the file has none or is missing). The number read;
 * -1 with *ppSets NULL (0x0D00 for NULL ppSets; no code for an unknown
 * kind). */
int ZELKBackupConfGetAll(void ***ppSets, int kind);
/* Frees the records with the kind's free operation, then the array. */
void ZELKBackupConfFreeAll(void **pSets, int count, int kind);
/* Writes each record of the array (NULL slots skipped) back under its own
 * set name, as the kind's writer called with that name per record would,
 * in one rewrite of the kind's file where each names one of its sections.
 * The number of records not written (0 when all were); -1 (0x0D00) for a
 * NULL array with a positive count or an unknown kind. */
int ZELKBackupConfSetAll(void *const *pSets, int count, int kind);
/* The number of section header lines: 0 for a missing file; -1 (0x0D00,
 * 0x0900). */
int ZELKBackupConfSectionCount(const char *szFile);

/* One record from a set name and its section's keys. NULL (0x0D00 empty name
 * or NULL hash, 0x0200, or the host-MAC id could not be made). */
ZELKNETBKPCONF *ZELKNetBkpConfAlloc(const char *szSetName, YLIBSZHASH *pKeys);
ZELKNETBKPS3CONF *ZELKNetBkpS3ConfAlloc(const char *szSetName, YLIBSZHASH *pKeys);
ZELKLOCALBKPCONF *ZELKLocalBkpConfAlloc(const char *szSetName, YLIBSZHASH *pKeys);

/* One record with its strings (NULL: nothing; the S3 one sets 0x0D00). */
void ZELKNetBkpConfFree(ZELKNETBKPCONF *pSet);
void ZELKNetBkpS3ConfFree(ZELKNETBKPS3CONF *pSet);
void ZELKLocalBkpConfFree(ZELKLOCALBKPCONF *pSet);
/* Each record (its slot cleared), then the array. */
void ZELKNetBkpConfFreeAll(ZELKNETBKPCONF **pSets, int count);
void ZELKNetBkpS3ConfFreeAll(ZELKNETBKPS3CONF **pSets, int count);
void ZELKLocalBkpConfFreeAll(ZELKLOCALBKPCONF **pSets, int count);

/* 2 for "nxo_3_1", 1 for anything else (NULL too). */
int ZELKNetBkpDataVersionGet(const char *sz);
/* The deciphered password of "server_pass2" as a new heap text (the caller
 * frees it); NULL for NULL. */
char *ZELKNetBkpPassDecode(const char *szStored);

/* Writes the record into its file: over the section szOldSection (renamed to
 * the record's set name) when that has keys, else as a new section, which
 * must not exist yet. Keys of the old section the record does not write are
 * kept. The files are created and kept 0600 (they hold secrets). 0; -1. */
int ZELKNetBkpConfSetOne(const char *szOldSection, const ZELKNETBKPCONF *pSet);
int ZELKNetBkpS3ConfSetOne(const char *szOldSection, const ZELKNETBKPS3CONF *pSet);
int ZELKLocalBkpConfSetOne(const char *szOldSection, const ZELKLOCALBKPCONF *pSet);

/* A printf-style message to the system log at error priority when level is
 * not above the module's threshold (1; modules outside 1-3 use module 0's). */
void ZELKBackupLog(int level, int module, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
/* "<host name>_<first interface's hardware address as 12 upper-case hex
 * digits>" into buf (snprintf semantics). 0; -1 (logged). */
int ZELKBkpCreateHostMac(char *buf, int size);

/* The appliance kernel's fcntl command that clears the archive bit of an
 * open file or folder (no third argument). */
#define ZELK_FCNTL_CLEAR_ARCHIVE 15

/* Clears the archive bit of the file: 0, or -1 (0x0D00 NULL, 0x0900 the file
 * cannot be opened). */
int ZELKBackupCleanFileArchiveBit(const char *szFile);
/* Clears the archive bit of the folder itself, not of its contents: 0, or
 * -1 (0x0D00 NULL, 0x0900 the folder cannot be opened). */
int ZELKBackupCleanDirArchiveBit(const char *szDir);

/* ---- Share-sync tasks of watched shared folders ---- */

/* The share-sync tools and the switch of the feature ("support_s2s" of the
 * defaults file). */
#define ZELK_S2S_RM_WATCHED_SHARE "/usr/zelk/bin/s2s_rmWatchedShare"
#define ZELK_S2S_ADD_WATCHED_SHARE "/usr/zelk/bin/s2s_addWatchedShare"
#define ZELK_S2S_SYNC_REALTIME_TASK "/usr/zelk/bin/s2s_syncShareRealtimeTask"

/* 0 when both records have the same storage path (an encrypted share's is
 * its lower folder), another value when not (the comparison's); -1 (0x0D00
 * for NULL, a lower folder that cannot be had). */
int ZELKBackupS2SSharePathCmp(const ZELKSHARE *pOld, const ZELKSHARE *pNew);
/* After a share changed: the tools drop the old storage path and watch the
 * new one, or resync when only the automatic-unlock flag changed. 0; -1
 * (0x0D00 for NULL, a tool that could not be run). */
int ZELKBackupS2SWatchedShareUpdate(const ZELKSHARE *pOld, const ZELKSHARE *pNew);
/* A share is deleted: its watch is dropped. 0; -1. */
int ZELKBackupS2SWatchedShareDelete(const ZELKSHARE *pShare);


/* ---- Working helpers of the backup and restore programs ---- */

/* The folder of the backup programs' private files, the share working list
 * in it, and the marks a process holds on a shared folder there. */
#define ZELK_BKP_TMP_DIR "/tmp/backup"
#define ZELK_BKP_SHARE_WORKING_LIST "/tmp/backup/share_working.list"
#define ZELK_BKP_MARK_BACKINGUP "backingup"
#define ZELK_BKP_MARK_RESTORING "restoring"
/* The platform's NetBIOS tool, and the mount program of the remount. */
#define ZELK_BKP_NMBLOOKUP "/usr/zelk/bin/nmblookup"
#define ZELK_BKP_MOUNT "/bin/mount"
/* The backup event of a failed remount of an encrypted shared folder. */
#define ZELK_BKP_EVENT_REMOUNT_FAILED 0x12400016u

/* The cancel test of the restore wait: called with 1 while a restore holds
 * one of the shares; non-zero stops the wait. */
typedef int (*ZELKBKPWAITCANCEL)(int blWaiting);
/* The cancel test of the count: called with the count's own four arguments
 * (folder, totals, the test itself) before each folder; non-zero stops it. */
typedef int (*ZELKBKPCOUNTCANCEL)(const char *szFolder, unsigned long long *pullCount,
                                  unsigned long long *pullBytes, void *pfnCancel);

/* The share working list. Each marks every share of the list with this
 * process's id and mark under one exclusive lock of the list, unless a live
 * process holds the opposite mark on one of them. 1 on such a conflict
 * (nothing marked); 0 when marked; -1. */
int ZELKCheckIfShareRestoring(YLIBSZLIST *pShares);   /* marks "backingup" */
int ZELKCheckIfShareBackingUp(YLIBSZLIST *pShares);   /* marks "restoring" */
int ZELKShareRestoreBegin(YLIBSZLIST *pShares);       /* as ZELKCheckIfShareBackingUp */
int ZELKBkpShareWorkingCheckAndMark(YLIBSZLIST *pShares, const char *szMark,
                                    const char *szConflict);
/* Adds this process's line to the section of every share; the caller holds
 * the list's lock. 0; -1. */
int ZELKBkpShareWorkingMark(YLIBSZLIST *pShares, const char *szMark);
/* Drops this process's line and every line of a process that is gone from
 * the shares' sections; an emptied section goes. 0; -1. */
int ZELKBkpShareWorkingUnmark(YLIBSZLIST *pShares);
int ZELKShareBackingUpUnmark(YLIBSZLIST *pShares);
int ZELKShareRestoringUnmark(YLIBSZLIST *pShares);
/* Waits while a restore holds one of the shares, with the marker
 * "/tmp/backup/<szName>.lock" present while it waits (szName one component
 * of letters, digits, ".", "_" and "-"). 0 once marked "backingup", 1 when
 * cancelled, -1. */
int ZELKCheckIfShareRestoringWait(YLIBSZLIST *pShares, const char *szName,
                                  ZELKBKPWAITCANCEL pfnCancel);

/* 1 when the shared folder is encrypted (state 2 or 3), 0 when not, -1 when
 * it cannot be read. */
int checkIsEncryptShare(const char *szShare);
/* The shares of the folder paths, encrypted ones as "@<name>@", each once
 * (ignoring case), into a new list at *ppList (which must hold NULL); on
 * failure a partly filled list stays there for the caller to free. 0; -1. */
int ZELKBkpShareListGet(YLIBSZLIST *pPaths, YLIBSZLIST **ppList);
/* Pushes the share of every path of a ":"-separated folder list into the
 * list (allocated when *ppList is NULL), each once. 0; -1. */
int ZELKBkpFolderShareParse(const char *szFolders, YLIBSZLIST **ppList);
/* Queues the media and file re-indexing of a restored share ("name" or
 * "@name@"); nothing for an encrypted share that is locked. 0; -1. */
int ZELKBkpShareReindex(const char *szShare);
/* Remounts an unlocked encrypted share from szSource (both paths absolute);
 * a failed remount is logged as an event and locks the share. 0 whenever the
 * share could be read; -1. */
int ZELKBkpEncShareRemount(const char *szShare, const char *szSource, const char *szMountPoint);
/* "<base>_<n>" for the smallest n of 1 to 99 that names no share, as a new
 * text; NULL when none is free or on failure. */
char *ZELKBkpShareNameNextFree(const char *szBase);
/* The addresses to reach a backup server by: the known address while it
 * still answers to the name (or nothing else is known), else the name's
 * addresses. The number written; 0 for bad arguments; negative when the
 * resolution fails. */
int ZELKBkpServerAddrGet(const char *szHost, const char *szAddr, ZELKNETADDR *pSlots, int nSlots);
/* The NetBIOS name of an IPv4 address text into szName (snprintf). 0; -1. */
int nmblookup_r(const char *szAddr, char *szName, int cbName);

/* Makes "/tmp/backup/<pid>" and returns its path as a new text; NULL. */
char *ZELKBkpTmpDirCreate(void);
/* Removes the tree and frees the text. 0; -1 for NULL. */
int ZELKBkpTmpDirRemove(char *szPath);
/* The folder and its missing parents (0777 less the umask). 0; -1. */
int ZELKBkpPrepareDir(const char *szPath);
/* Removes a file or a folder tree; links are removed, never followed. 0; -1. */
int ZELKBkpRemoveDir(const char *szPath);
/* Adds the number and bytes of the regular files below the folder (links
 * not followed) to the totals. 0; -1. */
int ZELKBkpGetFileNumberAndSize(const char *szFolder, unsigned long long *pullCount,
                                unsigned long long *pullBytes, ZELKBKPCOUNTCANCEL pfnCancel);
/* The mount path of the writable mounted internal volume with the most free
 * bytes (a later one wins a tie) as a new text; NULL when none. */
char *ZELKBkpVolumeMostFreeGet(void);
/* The free bytes of the volume holding the path; 0 on failure. */
unsigned long long ZELKBkpVolumeFreeSizeGet(const char *szPath);
/* A shell command line from a format whose only conversions are "%s" (a
 * text argument, written in double quotes with "\", "$", "`" and '"'
 * escaped; NULL or empty as "") and "%%". 0; -1 for NULL buffer or format,
 * size below 1, another conversion, a tab, newline or other line-control
 * character, or a line that does not fit (the buffer then holds "").  */
int ZELKBkpShellFormat(char *szBuf, int cbBuf, const char *szFormat, ...);

#ifdef __cplusplus
}
#endif

#endif

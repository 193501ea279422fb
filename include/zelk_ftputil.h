/* FTP service settings, the users whom the FTP and SFTP services lock into
 * their home folders, and the client addresses the FTP service blocked. */
#ifndef ZELK_FTPUTIL_H
#define ZELK_FTPUTIL_H

#include <stdint.h>

#include "ylib_hash.h"
#include "ylib_list.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZELK_FTP_CHROOT_FILE "/usr/zelk/etc/ftpchroot.conf"
#define ZELK_HOSTS_DENY_FILE "/etc/hosts.deny"

/* tlsMode. */
#define ZELK_FTP_TLS_OFF   0 /* the FTP service is off */
#define ZELK_FTP_TLS_PLAIN 1 /* plain FTP only */
#define ZELK_FTP_TLS_ONLY  2 /* TLS only */
#define ZELK_FTP_TLS_BOTH  3

/* Idle timeout: the default and the range kept as stored. */
#define ZELK_FTP_TIMEOUT_DEFAULT 300
#define ZELK_FTP_TIMEOUT_MAX     7200

/* The FTP settings of "/etc/zelkinfo.conf"; flags are 1 for "yes". */
typedef struct _tag_ZELKFTPCONFIG {
    char szPort[8];             /* "ftpport"; "21" when absent or empty */
    char szAnonymousRoot[492];  /* "ftpanonymousroot" */
    int32_t extIP;              /* "ftp_trans_ext_ip" */
    int32_t flowControl;        /* "ftpflowcontrol" */
    int32_t maxUploadRate;      /* "ftpmaxuploadrate" */
    int32_t maxDownloadRate;    /* "ftpmaxdownloadrate" */
    int32_t anonymousLogin;     /* "ftpanonymouslogin" */
    int32_t anonymousChroot;    /* "ftpanonymouschroot" */
    int32_t lowPort;            /* "ftplowport" */
    int32_t highPort;           /* "ftphighport" */
    int32_t tlsMode;            /* ZELK_FTP_TLS_* */
    int32_t utf8;               /* "ftpsupportutf8" */
    int32_t maxConnPerIP;       /* "ftpmaxconnperip" */
    int32_t xferLog;            /* "ftpxferlog" */
    int32_t fxp;                /* "ftp_enable_fxp" */
    int32_t userChroot;         /* "ftpUserChroot" */
} ZELKFTPCONFIG, *PZELKFTPCONFIG;

/* Fills the (zeroed) record. 0; -1 when a key cannot be read. */
int ZELKFTPConfigGet(PZELKFTPCONFIG pConfig);
/* The idle timeout in seconds: "ftptimeout" when it is 1 to 7200, else 300. */
int ZELKFTPTimeoutGet(void);
/* 1 when "ftp_enable_fips" is "yes", else 0; -1 when unreadable. */
int ZELKFTPFipsGet(void);

/* Adds the names to the chroot list (a name already there, compared
 * ignoring case, stays once and is removed from the caller's list); creates
 * the file when missing. 0; -1. */
int ZELKFTPAddChrootUser(PYLIBSZLIST pslUsers);
/* Removes the names (ignoring case); a missing file is success. 0; -1. */
int ZELKFTPDeleteChrootUser(PYLIBSZLIST pslUsers);
/* Appends the chroot users to the caller's list (domain users, holding a
 * backslash, only while "enableduserhome" is "yes"); the list's item count,
 * 0 when the file is missing, -1. */
int ZELKFTPEnumChrootUser(PYLIBSZLIST *ppslUsers);

/* ---- SFTP service ---- */

/* ZELKSFTPConfigGet flags. */
#define ZELK_SFTP_CONFIG_SETTINGS    0x1 /* the settings fields */
#define ZELK_SFTP_CONFIG_CHROOT_LIST 0x2 /* pslChrootUser */

/* The port on which the secure-shell daemon serves SFTP itself. */
#define ZELK_SFTP_SSH_PORT 22

/* ZELKSFTPServiceAction actions. */
#define ZELK_SFTP_RELOAD  0
#define ZELK_SFTP_START   1
#define ZELK_SFTP_STOP    2
#define ZELK_SFTP_RESTART 3

/* The SFTP settings; zeroed by the caller, released with ZELKSFTPConfigFree. */
typedef struct _tag_ZELKSFTPCONFIG {
    int32_t enabled;           /* "runsftp" is "yes" */
    int32_t userChroot;        /* of the FTP settings */
    int32_t anonymousLogin;
    int32_t anonymousChroot;
    int32_t xferLog;
    int32_t port;              /* "sftpPort"; 22 when absent or 0 */
    char *pszAnonymousRoot;    /* heap copy; NULL when empty */
    PYLIBSZLIST pslChrootUser; /* with ZELK_SFTP_CONFIG_CHROOT_LIST; NULL when it
                                  could not be made */
} ZELKSFTPCONFIG, *PZELKSFTPCONFIG;

/* Fills the record as the flags ask. 0; -1 (the record is released when the
 * settings cannot be read). */
int ZELKSFTPConfigGet(int flags, PZELKSFTPCONFIG pConfig);
/* Frees the record's heap parts and zeroes it. */
void ZELKSFTPConfigFree(PZELKSFTPCONFIG pConfig);
/* ZELK_SFTP_RELOAD, _START, _STOP or _RESTART. 0; -1 when a program could
 * not be run, the settings could not be read or the action is unknown. */
int ZELKSFTPServiceAction(int action);
/* 1 when the service is on and its daemon runs ("sshd" on port 22, else
 * "sftpd"), else 0. */
int ZELKSFTPIsRunning(void);

/* Appends the blocked addresses of "/etc/hosts.deny"; the list's count; -1. */
int ConnSecurityDenyIPEnum(PYLIBSZLIST *ppslAddrs);
/* Removes every line whose address is in the list; lines removed; -1. */
int ConnSecurityDenyIPDelete(PYLIBSZLIST pslAddrs);
/* The worker of the removal: the hash's keys are the addresses. */
int NetBackupIModifyConf(PYLIBSZHASH *ppshAddrs);

#ifdef __cplusplus
}
#endif

#endif

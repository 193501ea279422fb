/* The appliance as a network-backup server: the secrets of its backup users
 * in "/etc/rsyncd.secrets", the allowed users of "/etc/rsyncd.conf", and the
 * backup services. */
#ifndef ZELK_NETBKP_H
#define ZELK_NETBKP_H

#ifdef __cplusplus
extern "C" {
#endif

#define ZELK_RSYNCD_SECRETS "/etc/rsyncd.secrets"
#define ZELK_RSYNCD_CONF    "/etc/rsyncd.conf"

/* Longest "user:secret" line. */
#define ZELK_NETBKP_SECRET_LINE_MAX 3089

/* The secrets file's owner, group and mode after every change. */
#define ZELK_RSYNCD_SECRETS_GID  25
#define ZELK_RSYNCD_SECRETS_MODE 0640

/* Setting of "/etc.defaults/zelkinfo.conf" that replaces the salt of the
 * secret's crypt form; absent, the built-in one. Every peer that checks the
 * secrets must use the same one. */
#define ZELK_NETBKP_SALT_KEY     "netbkp_crypt_salt"
#define ZELK_NETBKP_SALT_DEFAULT "qavt"

/* Change kinds. */
#define ZELK_NETBKP_ADD    1
#define ZELK_NETBKP_MODIFY 2
#define ZELK_NETBKP_DELETE 3

/* Service actions. */
#define ZELK_NETBKP_STOP  1
#define ZELK_NETBKP_START 2

/* crypt() of the password with the configured salt, cut to the cleared
 * buffer; the length written, or -1. */
int ZELKNetBkpCryptPass(const char *szPass, char *szOut, int cbOut);
/* The user's secret ("admin" reads the line of "root"). 0; -1. */
int ZELKNetBackupGetServerPasswd(const char *szUser, char *szOut, int cbOut);
/* 1 for "root", "admin" and "rsync" ignoring case, else 0 (0 for NULL). */
int BlZELKNetBkpIsReservedUser(const char *szUser);
/* 1 when "runnetbkp" of "/etc/zelkinfo.conf" is "yes" ignoring case. */
int BlZELKNetBkpIsEnabled(void);
/* 1 when "use_rsyncd_conf" of "/etc/zelkinfo.conf" is "yes" ignoring case. */
int BlZELKNetBkpUseRsyncdConf(void);
/* Stops or starts the backup services (and starts or restarts SSH where the
 * model has it). 0; -1. */
int ZELKNetBkpServiceAction(int action);
/* Adds (new user and secret), modifies (old and new user, secret) or deletes
 * (old user) a backup user's secret and allowed-user entry; "admin" stands
 * for "root". The rsync daemon, when stopped for the change, is always
 * started again. 0; -1. */
int ZELKNetBackupSetServerPasswd(const char *szOldUser, const char *szNewUser,
                                 const char *szSecret, int kind);
/* Writes the new user's secret line, replacing the old user's line when it
 * has one, else appending. 0; -1. */
int NetBackupSetRsyncdSecrets(const char *szOldUser, const char *szNewUser,
                              const char *szSecret);
/* Keeps the allowed users of "/etc/rsyncd.conf" in step with a change. 0; -1. */
int NetBackupSetAuthUser(const char *szOldUser, const char *szNewUser, int kind);
/* Deletes the user's secret line; a user without one is success. 0; -1. */
int NetBackupDelSecret(const char *szUser);

#ifdef __cplusplus
}
#endif

#endif

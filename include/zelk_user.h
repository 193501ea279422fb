/* Local users: the user record, the user database (six B-tree tables under
 * "/tmp" that cache the account files), its build and rebuild, the writers
 * of the five account files, application privileges and user information
 * straight from the name service. */
#ifndef ZELK_USER_H
#define ZELK_USER_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "ylib_bdb.h"
#include "ylib_hash.h"
#include "ylib_list.h"
#include "ylib_mresult.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes of the accounts module. */
#define ZELK_ERR_BAD_NAME        0x1A00
#define ZELK_ERR_USER_EXISTS     0x1C00
#define ZELK_ERR_USER_NOT_FOUND  0x1D00
#define ZELK_ERR_NO_FREE_UID     0x1F00
#define ZELK_ERR_PROTECTED_USER  0xB800
#define ZELK_ERR_NSS             0x2A00
#define ZELK_ERR_DB_WALK         0x9900
#define ZELK_ERR_NO_VALID_ADMIN  0xDC00

/* Account types (masks combine them: 0xB for all three). */
#define ZELK_USER_TYPE_LOCAL   1
#define ZELK_USER_TYPE_DOMAIN  2
#define ZELK_USER_TYPE_LDAP    8
/* Enumeration mask only: the domain users that shared folders' write lists
 * name. */
#define ZELK_USER_TYPE_SHARED_DOMAIN 4

/* One user in one heap block: the header, then name, password,
 * description, home, shell and mail with their zeros. Strings not given
 * point at the block's last used byte, so none is ever NULL. Released with
 * ZELKUserFree; never copied byte-wise. */
typedef struct _tag_ZELKUSER {
    char *szName;
    char *szPasswd;        /* stored hash, or a plain password on a change */
    uint32_t uid;          /* all ones: not known / ask for a free one */
    uint32_t gid;          /* all ones on a change: group 100 */
    char *szFullName;      /* plain text */
    char *szHomeDir;
    char *szShell;
    int32_t expire;        /* day number of the last valid day, -1 none */
    int32_t blCannotChgPasswd;
    char *szMail;
    int32_t type;          /* ZELK_USER_TYPE_* */
    int32_t privilege;
    int32_t capacity;      /* bytes allocated */
} ZELKUSER, *PZELKUSER;

/* 0; -1 (0x0D00 bad argument or a string inside the record being refilled,
 * 0x0200: *ppUser is then NULL and the old block released). */
int ZELKUserAlloc(PZELKUSER *ppUser, const char *szName, const char *szPasswd, uint32_t uid,
                  uint32_t gid, const char *szFullName, const char *szHomeDir,
                  const char *szShell, int32_t expire, int32_t blCannotChgPasswd,
                  const char *szMail);
void ZELKUserFree(PZELKUSER pUser);
/* 1 when day E is over in the appliance's time zone, else 0 (E < 0: 0). */
int ZELKUserCheckExpired(int32_t expire);

/* Name rule of local users: 1 valid, 0 not. */
int BlZELKUserIsValidName(const char *szName);
/* 1 unless "guestsupport" of "/etc.defaults/zelkinfo.conf" is "no"; read
 * once per process. */
int BlZELKGuestSupport(void);

/* ---- User database ---- */

#define ZELK_USERDB_BASE       "/tmp/.db.user"
#define ZELK_USERDB_TMP_BASE   "/tmp/.db.user.tmp"
#define ZELK_USERDB_KEY_MAX    492
#define ZELK_USERDB_CURRENT_UID     "#CURRENT_UID"
#define ZELK_USERDB_CURRENT_UID_LEN 12

typedef struct _tag_ZELKUSERDB {
    PYLIBBDB pPWDName;     /* ".name.2668" */
    PYLIBBDB pPWDUID;      /* ".uid.2668", duplicate keys */
    PYLIBBDB pPWDSMB;      /* ".smb.2668" */
    PYLIBBDB pPWDZelkser;  /* ".misc.2668" */
    PYLIBBDB pPWDShadow;   /* ".shadow.2668" */
    PYLIBBDB pPWDAppPriv;  /* ".appprivilege.2668" */
} ZELKUSERDB, *PZELKUSERDB;

/* A passwd line unpacked: one heap block, released with free(). */
typedef struct _tag_ZELKUSERPWD {
    char *szName;
    char *szPasswd;
    uint32_t uid;
    uint32_t gid;
    char *szFullName;   /* still colon-escaped */
    char *szHomeDir;
    char *szShell;
} ZELKUSERPWD, *PZELKUSERPWD;

/* A shadow line unpacked: one heap block, released with free(). Empty
 * numbers read -1, an empty reserved flag 0. */
typedef struct _tag_ZELKUSERSHADOW {
    char *szName;
    char *szPasswd;
    int32_t lastChange;
    int32_t min;
    int32_t max;
    int32_t warn;
    int32_t inactive;
    int32_t expire;
    int32_t flag;
} ZELKUSERSHADOW, *PZELKUSERSHADOW;

/* The caller holds "pw" (shared to read, with "gr" and "smb" exclusive to
 * change) around every use of a handle. */
PZELKUSERDB ZELKUserDBOpen(void);
void ZELKUserDBClose(PZELKUSERDB pDb);
/* 1 present (stored spelling copied when szBuf is given), 0 absent/error. */
int ZELKUserDBCheckExists(PZELKUSERDB pDb, const char *szKey, size_t cchKey, char *szBuf,
                          size_t cbBuf);
int ZELKUserDBGet(PZELKUSERDB pDb, const char *szKey, PZELKUSER *ppUser);
/* Creates (szOldKey NULL) or modifies/renames the user stored under the
 * old key. Every record is prepared before anything is deleted; a store
 * that fails afterwards puts the old records back. 0; -1. */
int ZELKUserDBSet(PZELKUSERDB pDb, const char *szOldKey, size_t cchOldKey, PZELKUSER pUser);
/* Removes the user; other users of the same uid keep their uid record. */
int ZELKUserDBDelete(PZELKUSERDB pDb, const char *szKey);
int ZELKUserDBPack(const ZELKUSER *pUser, char **pszBuf, size_t *pcbBuf);
int ZELKUserDBUnpack(const char *szLine, PZELKUSERPWD *ppPwd, size_t *pcbPwd);
int ZELKUserDBShadowUnpack(const char *szLine, PZELKUSERSHADOW *ppShadow, size_t *pcbShadow);
int USERIDBTableOpen(PYLIBBDB *ppTable, const char *szBase, const char *szSuffix, int blDup);
int USERIDBTablesOpen(PZELKUSERDB *ppDb, const char *szBase);

/* ---- Look-up and enumeration ---- */

/* Local users come from the user database under "pw" shared (0x0400 when
 * it is not obtained within 5 seconds, 0x0500 when it cannot be released),
 * domain and LDAP users from the name service (buffers grown while the
 * call answers ERANGE; ENOENT and ESRCH count as "no such user", 0x1D00;
 * other errors 0x2A00). A failed look-up leaves *ppUser as it was. */
int ZELKUserGet(const char *szUserName, PZELKUSER *ppUser);
int ZELKUserGetLocal(const char *szUserName, PZELKUSER *ppUser);
int ZELKUserGetFromNss(const char *szUserName, PZELKUSER *ppUser);
/* The database first, then the name service. */
int ZELKUserGetByUid(uint32_t uid, PZELKUSER *ppUser);
int ZELKUserGetByUidLocal(uint32_t uid, PZELKUSER *ppUser);
int ZELKUserGetByUidFromNss(uint32_t uid, PZELKUSER *ppUser);
/* -1 (no code) for a uid or gid of all ones. */
int ZELKUserGetUGID(const char *szName, uint32_t *pUid, uint32_t *pGid);
/* The stored LAN Manager and NT hashes; both buffers of 33 bytes. */
int ZELKUserGetSmbHash(const char *szName, char *szLMHash, int cbLMHash, char *szNTHash,
                       int cbNTHash);

/* Names by type mask (1 local, 2 domain and 8 LDAP users of the database,
 * 4 the domain users that shared folders' write lists name, pushed first),
 * appended to the list; local users by the listing rule: uids below 1024
 * only 1022, 1025 only while the guest account is supported, all ones
 * always. With 4 and 2 each domain user is named once (names compared
 * upper-cased). The number added; -1. */
int ZELKUserEnum(PYLIBSZLIST *ppList, int mask);
int ZELKUserTotalNum(int mask);
/* "maxaccounts" of "/etc.defaults/zelkinfo.conf" less the listed local
 * users; 0 when the key is absent or empty. */
int ZELKUserGetAvailableNum(void);

typedef struct _tag_ZELKLOCALUSERINFO {
    uint32_t uid;
    uint32_t gid;
    char *szName;          /* heap copy owned by the node */
    struct _tag_ZELKLOCALUSERINFO *pNext;
} ZELKLOCALUSERINFO, *PZELKLOCALUSERINFO;
/* The listed local users in name-table order. The count; -1 (*ppHead is
 * then NULL). */
int ZELKLocalUserInfoEnum(PZELKLOCALUSERINFO *ppHead);
void ZELKLocalUserInfoFree(PZELKLOCALUSERINFO *ppHead);
/* 1 expired, 0 not, -1. */
int ZELKUserIsExpired(const char *szName);
/* Appends a domain user name (one with a backslash) not yet in the hash of
 * names seen and records it there: 1 added, 0 skipped (not a domain name,
 * or seen), -1. */
int USERIPushDomainUser(const char *szName, PYLIBSZLIST *ppList, PYLIBSZHASH *ppHash);
/* Appends the domain users that shared folders' write lists name: directly,
 * as members of a "@group", or every domain user of the database for a
 * group holding "\domain users"; each once (names compared upper-cased).
 * The number added; -1 (0x0900 no share database). */
int ZELKUserPushDomainUserUsed(PYLIBSZLIST *ppList);

/* ---- Valid user lists ---- */

struct _tag_ZELKGROUPDB;
/* The names joined by "," as the Samba configuration and the group files
 * keep them: "nobody", duplicates, absent local names and groups dropped,
 * stored spellings used. 0; -1 (0x4000 for a group entry without a group
 * database). */
int ZELKUserIGetValidUserList(char *const *ppszName, char **pszBuf, size_t *pcbBuf,
                              struct _tag_ZELKGROUPDB *pGroupDb, PZELKUSERDB pUserDb);
int ZELKUserGetValidUserList(char *const *ppszName, char **pszBuf, size_t *pcbBuf);
int ZELKUserGetValidUserList2(const char *szNames, char **pszBuf, size_t *pcbBuf,
                              struct _tag_ZELKGROUPDB *pGroupDb, PZELKUSERDB pUserDb);

/* ---- Create, modify and rename ---- */

/* Uids handed out to new users. */
#define ZELK_USER_UID_FIRST 1024
#define ZELK_USER_UID_LAST  5120
/* Home folders ("%s/%s" with the user name) and their switch. */
#define ZELK_USER_HOMES          "/var/services/homes"
#define ZELK_USER_HOME_SWITCH    "userHomeEnable"
/* A user's preference folder ("%s" the name). */
#define ZELK_USER_PREFERENCE_DIR "/usr/zelk/etc/preference/%s"
/* The VPN server package's files: the privilege file (key=value lines, the
 * key a user name), its switch, and its RADIUS daemon's script. */
#define ZELK_VPN_PRIVILEGE_FILE  "/usr/zelk/etc/packages/VPNTrellis/privilege"
#define ZELK_VPN_CONF            "/usr/zelk/etc/packages/VPNTrellis/zelkvpn.conf"
#define ZELK_VPN_PRIVILEGE_KEY   "privilege_enable"
#define ZELK_VPN_RADIUS_SCRIPT   "/var/packages/VPNTrellis/target/scripts/radiusd.sh"
/* The signal the system-control daemon gets after every user batch. */
#define ZELK_USER_SET_SIGNAL 47

/* Creates (old name NULL), modifies and renames users, item by item in one
 * open of the user database under "pw", "gr" and "smb" exclusive, with the
 * "user_set" plug-ins before and after, one dump of the account files, and
 * the renames carried into homes, preference folders, shared folders' and
 * groups' lists, the FTP chroot list, the network-backup secrets and the VPN
 * privilege file. *ppResult (which must hold a record) gets one code per
 * item (0 success; 0x2A00 not done). A record's uid -1 asks for a free uid
 * (create) or keeps the stored one (modify), and is filled in; gid -1 is
 * 100. 0 when every item and every follow-up the batch reports succeeded,
 * else -1. The control daemon gets signal 47 in every case. */
int ZELKUserSetMulti(const char *const *rgszOldName, PZELKUSER const *rgpUser, int n,
                     PYLIBMRESULT *ppResult);
int ZELKUserSet(const char *szOldName, PZELKUSER pUser, PYLIBMRESULT *ppResult);
/* The first free uid from "#CURRENT_UID" plus one, 1024 to 5120 wrapping.
 * 0; -1 (0x1F00 none free). */
int ZELKUserGetFreeUid(PZELKUSERDB pDb, uint32_t *pUid);

/* The list renames take a rename map: upper-cased old names to the new
 * names as they are to be written. */
/* The list text (names separated by ",") with the renamed users replaced:
 * 1 changed (the text in *pszOut, a buffer of *pcbOut bytes grown as
 * needed; empty items dropped), 0 unchanged (*pszOut is szList itself), -1. */
int ZELKUserModifyListConfig(const char *szList, char **pszOut, size_t *pcbOut,
                             const YLIBSZHASH *pMap);
/* The renames carried into the shared folders' user lists (the Samba
 * configuration written once when there is a folder) and into the member
 * lists of the groups that are not system groups (the group files written
 * when one changed). The caller holds the account locks. 0; -1. */
int ZELKUserModifySmbConf(const YLIBSZHASH *pMap);
int ZELKUserModifyGroup(const YLIBSZHASH *pMap);

/* ---- Build and rebuild ---- */

int ZELKUserDBBuild(PZELKUSERDB pDb);
int UserDBPasswdBuild(PYLIBBDB pName, PYLIBBDB pUid);
int UserDBNextUidBuild(PYLIBBDB pUid, const char *szPath);
int UserDBDomainBuild(PYLIBBDB pName);
int UserDBLDAPBuild(PYLIBBDB pName);
int UserDBGetLineBuild(PYLIBBDB pTable, const char *szPath, const char *szDelim);
int UserDBAppPrivBuild(PYLIBBDB pTable);
int UserDbConfSyncTimeSet(PZELKUSERDB pDb);
int ZELKUserDBOpenFile(PZELKUSERDB *ppDb, const char *szBase);
int ZELKUserDBRebuild(void);
int ZELKUserDBCheckAndRebuild(PZELKUSERDB *ppDb);
/* Refreshes the domain user list when forced or not fresh and rebuilds the
 * database when forced or the list changed since it was loaded. 1 rebuilt;
 * 0 nothing to do, or the old list kept; -1. */
int ZELKUserDBDomainRebuild(int blForce);

/* ---- Account file writers ---- */

int ZELKUserDBDump(PZELKUSERDB pDb);
void ZELKUserDBAppPrivDump(PYLIBBDB pTable, FILE *fp);
int ZELKUserPrivilegeDumpFp(FILE *fp, const char *szName, const YLIBSZLIST *pList);
int USERIRenameTempFiles(void);
int USERIRemoveTempFiles(void);
/* The hash in a buffer of the C library (copy it before the next call);
 * NULL when crypt() fails or answers a "*" token. An empty salt draws a
 * fresh random one. */
const char *SzSDKIWrapMD5Encrypt(const char *szPasswd, const char *szSalt);
char USERISaltChar(int n);
int BlZELKUserIsPasswdMD5Encrypt(const char *szText);
/* 32 upper-case hex digits; 32 "X" (no usable hash) when it cannot be
 * computed. */
void USERISmbLMHashGet(const char *szPasswd, char szOut[33]);
void USERISmbNTHashGet(const char *szPasswd, char szOut[33]);

/* ---- Application privileges ---- */

#define ZELK_APP_FTP        "ZELK.FTP"
#define ZELK_APP_AUDIO      "ZELK.QVB.AudioDeck.Application"
#define ZELK_APP_DOWNLOAD   "ZELK.QVB.DownloadDeck.Application"
#define ZELK_APP_SURVEIL    "ZELK.QVB.SurveillanceDeck"
#define ZELK_APP_WEBDAV     "ZELK.WebDav"
#define ZELK_APP_RSYNC      "ZELK.Rsync"
#define ZELK_APP_FILEDECK   "ZELK.QVB.App.FileDeck3.Instance"

PYLIBSZLIST ZELKUserAppPrivilegeListInit(int flags);
PYLIBSZLIST ZELKUserPrivilegeGet(const char *szName);
PYLIBSZLIST USERIPrivilegeDefaultGet(void);
int ZELKUserPrivilegeSet(const char *const *rgszName, PYLIBSZLIST const *rgList, int n);
int YLIBUserPrivilegeSetOne(const char *szName, PYLIBSZLIST pList);
int USERIPrivilegeSet(PZELKUSERDB pDb, const char *szName, const YLIBSZLIST *pList);
int USERIPrivilegeDelete(PZELKUSERDB pDb, const char *szName);

/* ---- User information from the name service ---- */

int ZELKUserInfoGetpwnam(const char *szName, uint32_t *pUid, uint32_t *pGid, char *szDesc,
                         int cbDesc, char *szHome, int cbHome, char *szShell, int cbShell);
int ZELKUserInfoGetpwuid(uint32_t uid, uint32_t *pGid, char *szName, int cbName, char *szDesc,
                         int cbDesc, char *szHome, int cbHome, char *szShell, int cbShell);
int ZELKUserInfoGetspnam(const char *szName, char *szHash, int cbHash, long *pLastChange,
                         long *pMin, long *pMax, long *pWarn, long *pInactive, long *pExpire);
int ZELKUserInfoGetFromNssByName(const char *szName, uint32_t *pUid, uint32_t *pGid,
                                 char *szDesc, int cbDesc, char *szHome, int cbHome,
                                 char *szShell, int cbShell, int *pblCannotChg, long *pExpire);
int ZELKUserInfoGetFromNssByUid(uint32_t uid, char *szName, int cbName, uint32_t *pGid,
                                char *szDesc, int cbDesc, char *szHome, int cbHome,
                                char *szShell, int cbShell, int *pblCannotChg, long *pExpire);

#ifdef __cplusplus
}
#endif

#endif

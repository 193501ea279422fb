/* What the Samba configuration says about the Windows domain: security mode,
 * realm, workgroup, whether the file service runs, and the freshness of the
 * domain list files. */
#ifndef ZELK_WINS_H
#define ZELK_WINS_H

#include <stddef.h>

#include "ylib_bdb.h"
#include "ylib_hash.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZELK_SMB_CONF        "/usr/zelk/etc/smb.conf"
#define ZELK_DOMAIN_USER     "/usr/zelk/etc/private/domain_user"
#define ZELK_DOMAIN_GROUP    "/usr/zelk/etc/private/domain_group"
#define ZELK_DOMAIN_GROUP_MEMBER "/usr/zelk/etc/private/domain_group_member"
#define ZELK_LDAP_USER       "/usr/zelk/etc/private/ldap_user"
/* Seconds a domain list stays fresh after its last change. */
#define ZELK_DOMAIN_LIST_FRESH 300

/* The realm (security "ads") or the workgroup into szBuf; *pblDomain 1 for
 * security "domain" or "ads"; *pblSamba (when given) the file service. 0;
 * -1. */
int WINIQuery1(char *szBuf, int cbBuf, int *pblDomain, int *pblSamba);
int BlZELKWinSambaEnabled(void);
int BlWINIIsADS(void);
int ZELKWinWorkgroupGet(char *szBuf, int cbBuf);
/* 0 when the file exists and changed at most 300 seconds ago, else 1. */
int BlWINIFileIsFresh(const char *szPath);

/* "#ZELK@EXPIRE@TIME" (17 bytes with the zero): when a table's domain
 * names were last refreshed, a 32-bit time. */
#define ZELK_BDB_KEY_EXPIRE_TIME     "#ZELK@EXPIRE@TIME"
#define ZELK_BDB_KEY_EXPIRE_TIME_LEN 17
/* The stored record into *ppData (free with YLIBCBdbFree). 0; -1. */
int WINIBdbExpireTimeGet(PYLIBBDB pTable, void **ppData);
/* 1 when the table's domain names are older than 300 seconds or never
 * refreshed, else 0. */
int BlWINIBdbNeedRebuild(PYLIBBDB pTable);

/* Removes the web file manager's cached domain share answers (entries of
 * "/tmp/webfm" whose names hold "webfm.domain.validshare"). 0; -1 when the
 * folder cannot be opened. */
int ZELKWinClearDomainShareCache(void);

/* ---- Domain controllers, SID and the stored join credential ---- */

#define ZELK_PRIVATE_DIR     "/usr/zelk/etc/private"
#define ZELK_WORKGROUP_FILE  ZELK_PRIVATE_DIR "/workgroup"
#define ZELK_KDC_IP_FILE     ZELK_PRIVATE_DIR "/kdc_ip"
#define ZELK_PDC_IP_FILE     ZELK_PRIVATE_DIR "/pdc_ip"
#define ZELK_DOMAIN_INFO     ZELK_PRIVATE_DIR "/domain_info"
#define ZELK_NET_TOOL        "/usr/zelk/bin/net"
#define ZELK_WBINFO_TOOL     "/usr/zelk/bin/wbinfo"
#define ZELK_WINBINDD_PID    "/var/run/winbindd.pid"
/* Seconds a controller recorded in "domain_info" stays recent. */
#define ZELK_RECENT_DC_SECONDS 30

#define ZELK_ERR_ADDRESS_LONG 0x1100 /* the controller's address does not fit */
#define ZELK_ERR_NO_SID       0xDB00 /* the domain service named no SID */

/* The domain's NetBIOS name from "Workgroup: <name>". 0; -1 (0x8000 when
 * the file is missing or names nothing). */
int WINIReadADSWorkgroup(char *szBuf, int cbBuf);
/* Asks the domain's name service for the realm's directory servers into
 * "kdc_ip" (one "address:port" a line). 1 found, 0 not. */
int ZELKWinISearchLDAP(const char *szRealm);
/* The lines of "kdc_ip" joined with ","; a line that no longer fits is left
 * out with the rest. 1 when one was read; -1. */
int ZELKWinIGetKDCIP(char *szBuf, int cbBuf);
/* The primary controller's address from "pdc_ip" into a 16-byte buffer.
 * 1; -1 (0x0D00, 0x0900, 0x0A00, 0x1100 too long). */
int ZELKWinIGetPDCIP(char *szBuf);
/* key=value in "domain_info". 0; -1 (0x0D00). */
int ZELKWinDomainInfoSet(const char *szKey, const char *szValueFmt, ...)
    __attribute__((format(printf, 2, 3)));
/* Value length + 1; 0 absent; -1. */
int ZELKWinDomainInfoGet(const char *szKey, char *szValue, int cbValue);
/* The controller under szServerKey into szDC: 1 when recorded at most 30
 * seconds ago (or without a time), 0 when older or absent; -1. */
int WINIGetRecentDC(const char *szServerKey, const char *szTimeKey, char *szDC, int cbDC);
/* The domain's SID: 1 found, 0 not in a domain or the file service off; -1
 * (0x0D00, 0x0900 the tool cannot run, 0x2900 too long, 0xDB00 none). */
int ZELKDomainSidGet(char *szSID, int cbSID);
/* The account name of a SID (without the type the tool prints). 0; -1. */
int ZELKDomainNameGetBySid(const char *szSID, char *szName, int cbName);
/* The stored join credential, each part in its buffer; the caller wipes
 * the password when done with it. 0; -1. */
int WINIGetAuthUser(char *szDomain, int cbDomain, char *szUser, int cbUser, char *szPass,
                    int cbPass);

/* ---- Domain user and group lists ---- */

#define ZELK_DOMAIN_LIST_USER  0
#define ZELK_DOMAIN_LIST_GROUP 1
#define ZELK_DOMAIN_USER_PID   "/tmp/domain_user.pid"
#define ZELK_DOMAIN_GROUP_PID  "/tmp/domain_group.pid"

/* Starts a build of the domain's users (0) or groups (1) unless one runs.
 * The caller gets 0 at once; the builder, a child of the caller, returns
 * its own result into the same caller once the new list is in place, so
 * the caller's next steps run in both processes. 0; -1. */
int ZELKWinGetDomainUG(int kind);
/* Lists the kind through the Samba tool from the controllers of the list
 * ("," separated, "*" entries skipped, each cut at ":") into the builder's
 * temporary list. 0; -1. */
int WINIGetDomainUGByNet(int kind, const char *szServerList);
/* Runs argv[0] with argv (NULL-ended) and exactly envp, the secret (or
 * NULL) on its standard input, its standard output into szOutFile and its
 * errors discarded; the run must succeed and leave szOutFile not empty.
 * 0; -1. */
int WINIRunListCommand(const char *const argv[], const char *const envp[],
                       const char *szSecret, const char *szOutFile);


/* ---- Domain join: request and context, workgroup, realm, the joins ---- */

#define ZELK_SMB_ADS          "/usr/zelk/etc/smb.ads"
#define ZELK_KRB5_CONF        "/etc/krb5.conf"
#define ZELK_ADSINFO_FILE     ZELK_PRIVATE_DIR "/adsinfo"
#define ZELK_LAST_JOIN_INFO   ZELK_PRIVATE_DIR "/last_join_info"
#define ZELK_WIN_STATE_FILE   "/var/log/winlock.state"
#define ZELK_NMBLOOKUP_TOOL   "/usr/zelk/bin/nmblookup"
#define ZELK_KINIT_TOOL       "/usr/zelk/sbin/kinit"
#define ZELK_SYNCDCTIME_TOOL  "/usr/zelk/bin/zelksyncdctime"

#define ZELK_WIN_STATE_ERROR     "Error System."
#define ZELK_WIN_STATE_JOIN_FAIL "join domain fail"
#define ZELK_WIN_STATE_NO_WG     "Can't get domain workgroup."

#define ZELK_WINJOIN_DOMAIN_MAX 1024
#define ZELK_WINJOIN_DCADDR_MAX 128
#define ZELK_WINJOIN_DCLIST_MAX 8196
#define ZELK_WINJOIN_REALM_MAX  256
#define ZELK_WINJOIN_WG_MAX     128

/* The join request the caller fills, and the join context of the same
 * layout that the join builds from it and hands to every step (there
 * szDomain is an upper-cased copy in a buffer of 1024 bytes). mode: 0
 * leave and serve the workgroup szDomain; 1 join, store the credential and
 * build the domain lists; other values join only. */
typedef struct _tag_ZELKWINJOIN_ {
    int mode;
    int blNoServiceRestart;
    char *szDomain;
    char *szUser;
    char *szPasswd;
    char szDCAddr[ZELK_WINJOIN_DCADDR_MAX]; /* "addr[:port],..."; "*" asks for a search */
    char szDCList[ZELK_WINJOIN_DCLIST_MAX]; /* controllers the directory join found */
    char szRealm[ZELK_WINJOIN_REALM_MAX];
    char szWorkgroup[ZELK_WINJOIN_WG_MAX];
} ZELKWINJOIN, *PZELKWINJOIN;

/* Joins the domain of the request (mode not 0) or leaves it for the
 * workgroup it names (mode 0), reporting each step in the state file;
 * with blNoServiceRestart set the file service is neither stopped nor
 * started. 0; -1 with the files restored. */
int ZELKWinJoin1(PZELKWINJOIN pReq);

/* "admin users" of the global section: the domain's two administrator
 * groups in a domain mode, else empty (under the smb lock). 0; -1. */
int ZELKGroupAddDomainAdminGroup(void);
/* "domainjoined" of the system configuration; joined also sets the
 * administrator groups. 0; -1. */
int ZELKWinDomainJoinedSet(int blJoined);

/* Empties "/var/log/winlock.state" and writes the one line step=text. 0; -1. */
int WINIStateSet(const char *szStep, const char *szText);
/* 0 when the name holds none of ;="><*+:\|?,[]/ (nor a control byte); -1. */
int BlWINIIsValidWorkgroup(const char *szName);
/* Asks each controller of the list (entries with "*" skipped, each cut at
 * ":") for its NetBIOS domain name, into szBuf and the workgroup file.
 * 0; -1 (state "Error System." or "Can't get domain workgroup."). */
int WINIWorkgroup(char *szBuf, int cbBuf, const char *szList);
/* "ads info" from the first controller of the list that answers, into
 * "adsinfo". 0; -1. */
int WINIAdsInfoByList(const char *szList);
/* The domain's realm into pCtx->szRealm from the first source that answers
 * "ads info". 0; -1. */
int WINIGetRealm(PZELKWINJOIN pCtx);

/* Writes "/etc/krb5.conf" for the context's realm. 1; -1. */
int WINICreateKrb5Conf(PZELKWINJOIN pCtx, int blWithAddr, int blFirstTry);
/* A Kerberos ticket for user@realm (a second try after a failure with
 * addresses). 0; -1 with the state text. */
int WINIDoKrb5Login(PZELKWINJOIN pCtx, int blWithAddr);
/* Runs the join tool ("ads join" or "rpc join") on "smb.ads". 0; -1. */
int WINICheckAndJoinDomain(PZELKWINJOIN pCtx, int blADS, int blSign);
/* Directory join run, then the global section. 0; -1. */
int WINIAdsJoinSetConf(PZELKWINJOIN pCtx, int blSign);
int WINIAdsJoin(PZELKWINJOIN pCtx);
int WININt4Join(PZELKWINJOIN pCtx);
/* Stores the join credential for later list queries: the tool's exit
 * status; -1. */
int WINISetAuthUser(const char *szDomain, const char *szUser, const char *szPasswd);
/* Edits the global section of "smb.conf" for a join (Active Directory or
 * RPC) or a leave. 0; -1. */
int ErrWINISmbConfModify1(PZELKWINJOIN pCtx, int blADS, int blSign);
/* Copies "smb.conf", the workgroup file and the domain lists to their
 * ".bak" files (older backups removed first). 0; -1. */
int WINIBackupFiles(void);
/* Puts back the [global] section of "smb.conf" from its backup (under the
 * smb lock; other sections stay as they are now), the workgroup file and
 * the user and group lists (a file without a backup did not exist and is
 * removed). 0; -1. */
int WINIRestoreFiles(void);
/* Adds (1) or removes (0) winbind on the passwd, shadow and group lines of
 * the name-service switch. 0; -1. */
int WININssSwitchSet(int blAdd);
/* Starts (1) or stops (0) the file service: 1 when it did; -1. */
int ZelkWinNetwork(int blStart);
/* Drops the keys beginning with "#" or ";". */
void WINITrimMarkElements(PYLIBSZHASH pHash);

#ifdef __cplusplus
}
#endif

#endif

/* What the Samba configuration says about the Windows domain: security mode,
 * realm, workgroup, whether the file service runs, and the freshness of the
 * domain list files. */
#ifndef ZELK_WINS_H
#define ZELK_WINS_H

#include <stddef.h>

#include "ylib_bdb.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZELK_SMB_CONF        "/usr/zelk/etc/smb.conf"
#define ZELK_DOMAIN_USER     "/usr/zelk/etc/private/domain_user"
#define ZELK_DOMAIN_GROUP    "/usr/zelk/etc/private/domain_group"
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

#ifdef __cplusplus
}
#endif

#endif

/* Local groups: the group record, the group database (three B-tree tables
 * under "/tmp" that cache "/etc/group" and "/etc/group_desc"), its build
 * and rebuild, the writer of the two group files and the free-gid search. */
#ifndef ZELK_GROUP_H
#define ZELK_GROUP_H

#include <grp.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "ylib_bdb.h"
#include "ylib_hash.h"
#include "ylib_plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZELK_ERR_GROUP_BAD_NAME   0x1600
#define ZELK_ERR_GROUP_EXISTS     0x1700
#define ZELK_ERR_GROUP_NOT_FOUND  0x1800
#define ZELK_ERR_NO_FREE_GID      0x1900
#define ZELK_ERR_SYSTEM_GROUP     0xB700
#define ZELK_ERR_REMOVE           0x3900

#define ZELK_GROUP_FILE       "/etc/group"
#define ZELK_GROUP_DESC_FILE  "/etc/group_desc"
#define ZELK_LDAP_GROUP       "/usr/zelk/etc/private/ldap_group"

#define ZELK_GROUPDB_BASE      "/tmp/.db.group"
#define ZELK_GROUPDB_TMP_BASE  "/tmp/.db.group.tmp"
#define ZELK_GROUPDB_CURRENT_GID     "#CURRENT_GID"
#define ZELK_GROUPDB_CURRENT_GID_LEN 12
/* Marker of the index line of "/etc/group": "#$" tag "$" number "$". */
#define ZELK_GROUP_INDEX_TAG "_@GID__INDEX@_"

/* One group in one heap block: the header, the member pointer array with
 * its NULL, the name and the members with their zeros. Released with
 * ZELKGroupFree; never copied byte-wise. */
typedef struct _tag_ZELKGROUP {
    char *szName;
    uint32_t gid;          /* all ones: a domain or LDAP group known by name */
    char **ppszMember;
    int32_t type;          /* ZELK_USER_TYPE_* of the name */
    int32_t capacity;      /* bytes allocated */
} ZELKGROUP, *PZELKGROUP;

typedef struct _tag_ZELKGROUPDB {
    PYLIBBDB pGRPName;     /* ".name.2668" */
    PYLIBBDB pGRPGID;      /* ".id.2668", duplicate keys */
    PYLIBBDB pGRPDesc;     /* ".desc.2668" */
} ZELKGROUPDB, *PZELKGROUPDB;

/* ---- Record ---- */

int ZELKGroupAlloc2(PZELKGROUP *ppGroup, const char *szName, uint32_t gid,
                    const char *const *ppszMember);
PZELKGROUP ZELKGroupAllocFromLine(const char *szLine);
void ZELKGroupFree(PZELKGROUP pGroup);
int ZELKGroupDBUnpack(const char *szLine, PZELKGROUP *ppGroup);
int ZELKGroupToUnixGroup(PZELKGROUP pGroup, struct group *pEntry);
/* Length of the line plus one; -1. */
int ZELKGroupDBPackFromUnix(struct group *pEntry, char **pszBuf, size_t *pcbBuf);
int BlZELKGroupIsValidName(const char *szName);

/* ---- Database ---- */

/* The caller holds "pw" and "gr" (shared to read; with "smb" exclusive to
 * change) around every use of a handle. */
PZELKGROUPDB ZELKGroupDBOpen(void);
int ZELKGroupDBClose(PZELKGROUPDB pDb);
int ZELKGroupDBCheckExists(PZELKGROUPDB pDb, const char *szKey, size_t cchKey, char *szBuf,
                           size_t cbBuf);
int ZELKGroupDBGetByCursor(PZELKGROUPDB pDb, PZELKGROUP *ppGroup, int mask, int blIncludeSystem);
/* Creates (szOldKey NULL) or modifies/renames; the new line is packed
 * before anything is deleted. A system group changed under its own name
 * keeps its stored gid. */
int ZELKGroupDBSet(PZELKGROUPDB pDb, const char *szOldKey, size_t cchOldKey, PZELKGROUP pGroup);
/* Removes the group; another group of the same gid keeps its gid record. */
int ZELKGroupDBDelete(PZELKGROUPDB pDb, const char *szKey, size_t cchKey);
int GROUPIDBTableOpen(PYLIBBDB *ppTable, const char *szBase, const char *szSuffix, int blDup);
int GROUPIDBTablesOpen(PZELKGROUPDB *ppDb, const char *szBase);

/* ---- Build, rebuild and the group files ---- */

int ZELKGroupDBBuild(PZELKGROUPDB pDb);
int GroupDBGroupBuild(PYLIBBDB pName, PYLIBBDB pGid);
int GroupDBNextGidBuild(PYLIBBDB pGid, const char *szPath);
int GroupDBDomainBuild(PYLIBBDB pName);
int GroupDBLDAPBuild(PYLIBBDB pName);
int GroupDBDescBuild(PYLIBBDB pDesc);
int GroupDbConfSyncTimeSet(PZELKGROUPDB pDb, FILE *fpGroup, FILE *fpDesc);
/* 0 up to date, 1 rebuilt or reopened, -1. */
int ZELKGroupDBCheckAndRebuild(PZELKGROUPDB *ppDb);
/* 0 opened, 1 built, -1. */
int GROUPIDBOpenAndBuild(PZELKGROUPDB *ppDb, const char *szBase);
int ZELKGroupDBRebuild(void);
int ZELKGroupDBDump(PZELKGROUPDB pDb);
int GroupDBLoadHash(PYLIBBDB pTable, PYLIBSZHASH *ppHash);
int GROUPIRenameTempFiles(void);
int GROUPIRemoveTempFiles(void);
int ZELKGroupGetFreeGid(PZELKGROUPDB pDb, uint32_t *pGid);
/* Refreshes the domain group list when forced or not fresh and rebuilds
 * the database when forced or the list changed since it was loaded. 1
 * rebuilt; 0 nothing to do, or the old list kept; -1. */
int ZELKGroupDBDomainRebuild(int blForce);

/* ---- Look-ups and members ---- */

/* A local name from the group database (under "pw" and "gr" shared, 5 s),
 * a domain or LDAP name through the name service; the record replaces
 * *ppGroup. 0; -1 (0x0D00, 0x0400, 0x0500, 0x0900, 0x1800 no such group,
 * 0x2A00 the name service failed). GetLocal fails without a code for a
 * name that is not local. */
int ZELKGroupGet(const char *szGroupName, PZELKGROUP *ppGroup);
int ZELKGroupGetLocal(const char *szGroupName, PZELKGROUP *ppGroup);
int ZELKGroupGetFromNss(const char *szGroupName, PZELKGROUP *ppGroup);
/* The group's gid; -1 also for a group known only by name (gid all ones,
 * which is still written). */
int ZELKGroupGetGID(const char *szGroupName, uint32_t *pGid);
/* Names by type mask (1 local, 2 domain, 8 LDAP) in stored spelling,
 * appended to the list; mask 1 leaves out system groups (gid up to 65535)
 * but "users", "administrators" and gid 102. The number added; -1. */
int ZELKGroupEnum(PYLIBSZLIST *ppList, int mask);
/* The members that are valid users ("users" in any ASCII case: every
 * listed local user), appended to the list. 0; -1. */
int ZELKGroupListMember(const char *szGroupName, PYLIBSZLIST *ppList);

/* ---- Changes ---- */

/* The mail-submission group kept in step with the users that mail. */
#define ZELK_SMMSP_GROUP     "smmsp"
#define ZELK_SMMSP_GROUP_GID 25
#define ZELK_SMMSP_ADD       1
#define ZELK_SMMSP_RENAME    2
#define ZELK_SMMSP_REMOVE    3

/* Creates (szOldName NULL) or modifies or renames a local group under "pw",
 * "gr" and "smb" exclusive (5 s), then writes "/etc/group" and
 * "/etc/group_desc"; a rename is carried into every shared folder's lists
 * and the Samba configuration. A gid of all ones hands out "#CURRENT_GID" +
 * 1 into the record. The "group_set" plug-ins run before the locks are
 * taken and after they are released (RESULT the outcome). A change that
 * fails after its first database write leaves the database to be rebuilt
 * from the files. 0; -1 (0x0D00, 0x0400, 0x0500, 0x0900, 0x1600, 0x1700
 * the new name exists, 0x1800 the name to change is missing, 0xB300,
 * 0xB400, or the database's code). */
int ZELKGroupSet(const char *szOldName, PZELKGROUP pGroup);
/* Adds (1: the new name), renames (2: every member equal to the old name in
 * any ASCII case) or removes (3) a member of "smmsp"; a missing group is
 * created with gid 25. 0; -1. */
int ZELKSmmspGroupSet(const char *szOldUser, const char *szNewUser, int operation);
/* Renames the whole list entries "@old" into "@new" in every shared
 * folder's deny, write and read lists and writes the Samba configuration
 * once. The caller holds "smb" exclusive. 0 (also for equal names); -1. */
int GROUPIShareRename(const char *szOldGrp, const char *szNewGrp);
/* *pszResult must hold NULL. 1: every entry equal to "@old" replaced, the
 * new list in *pszResult (free() it); 0: none, *pszResult is szList
 * itself; -1 (0x0D00, 0x0200). */
int ReplaceGrpInString(char *szList, char **pszResult, const char *szOldGrp,
                       const char *szNewGrp);
/* RESULT, ORIGIN_GROUP_NAME (the old name, "" without one) and GROUP_NAME.
 * 0; -1 (0x0D00 without a context or new name). */
int GROUPIPluginArgSet(PLUGIN_COMMON_DATA *pstPluginCommonData, const char *szOldGrpName,
                       const char *szGrpName, int result);
/* Sets the arguments and runs the scripts with the action (4 pre, 5 post).
 * 0; -1. */
int GROUPIPluginAction(int action, PLUGIN_COMMON_DATA *pstPluginCommonData,
                       const char *szOldGrpName, const char *szGrpName, int result);

/* ---- Groups through the name service ---- */

/* getgrgid_r / getgrnam_r with a buffer grown from 64 KiB while the call
 * answers ERANGE: the name and password copied ("%s") into the buffers
 * given with a size, the gid written, the members pushed onto the list
 * when given. 1; -1 (0x1800 no such group, also for ENOENT or ESRCH;
 * 0x2A00 the name service failed; 0x0200). */
int ZELKGroupInfoGetgrgid(uint32_t gid, char *szName, int cbName, char *szPasswd, int cbPasswd,
                          PYLIBSZLIST *ppList);
int ZELKGroupInfoGetgrnam(const char *szName, uint32_t *pGid, char *szPasswd, int cbPasswd,
                          PYLIBSZLIST *ppList);
int ZELKGroupInfoGetByGid(uint32_t gid, char *szName, int cbName, char *szPasswd, int cbPasswd,
                          PYLIBSZLIST *ppList);
int ZELKGroupInfoGetByName(const char *szName, uint32_t *pGid, char *szPasswd, int cbPasswd,
                           PYLIBSZLIST *ppList);
/* The user's groups (getgrouplist with the user's primary gid from the
 * name service), as names (blNames 1) or gids "%u", in the order returned.
 * 0; -1 (0x1D00 no such user, 0x2A00 no group or the call failed). */
int ZELKGroupInfoGetList(const char *szName, PYLIBSZLIST *ppList, int blNames);
/* The same groups as gid=gid pairs. 0; -1. */
int ZELKGroupInfoGetGidHash(const char *szName, PYLIBSZHASH *ppshlist);
/* The same groups as gid=name (blGidKey 1) or name=gid pairs, names
 * upper-cased with blUpper 1. 0; -1. */
int ZELKGroupInfoGetHash(const char *szName, PYLIBSZHASH *ppshlist, int blGidKey, int blUpper);

/* ---- Administrators ---- */

/* The domain's administrator groups for "admin users": "@<Domain Admins
 * name>,@<Enterprise Admins name>" from the domain service, or without it
 * running "@wg\Enterprise Admins,@wg\Domain Admins". 0; -1 (0x0D00, 0x0100
 * too small). */
int ZELKGroupGetDefaultDomainAdminGroup(const char *szWorkgroup, char *szAdminGroup,
                                        int cbAdminGroup);

#define ZELK_ADMIN_GROUP       "administrators"
#define ZELK_ADMIN_GROUP_GID   101
#define ZELK_ADMIN_CACHE       "/tmp/current.admins"
#define ZELK_ADMIN_USER        "admin"

/* Whether the user may administer the system: a local user (no backslash,
 * no "@") through "administrators" with gid 101, never cached; a domain or
 * LDAP user from a valid cached answer unless blNoCache is 1, else asked
 * afresh and cached. 1 member, 0 not, -1. IsAdmin: with the cache. */
int BlZELKGroupIsAdminGroupMember(const char *szUser, int blNoCache);
int BlZELKGroupIsAdmin(const char *szUser);
/* "admin" in any case, or a member of "administrators" while its gid is
 * 101. 1, 0, -1. */
int GROUPIIsLocalAdmin(const char *szUser);
/* Listed in "admin users" of the global section, by name or through one
 * of the user's groups. 1, 0, -1. */
int GROUPIIsDomainAdmin(const char *szUser);
/* The domain (backslash) or LDAP ("@") test, its answer cached. 1, 0, -1
 * (0x0D00 for a local name). */
int GROUPIIsAdminQuery(const char *szUser);
/* Members of "administrators" (gid 101) whose accounts have not expired;
 * 0 also on failure (0xB700 for another gid). */
int ZELKGroupTotalValidLocalAdmin(void);
/* Empties both lists, then fills them from "admin users" of the share
 * database's global section: "@" entries (without it) to the groups, the
 * others to the users. 0; -1. */
int ZELKGroupDomainAdminListGet(PYLIBSZLIST *ppslGroups, PYLIBSZLIST *ppslUsers);

/* Answers for domain and LDAP users, valid for an hour. The cache is
 * believed only while it is a regular file of root's that group and others
 * cannot write; names holding "=", CR or LF, or beginning with "#" or ";",
 * are never cached. Get: 1 or 0 from a valid entry, else -1. */
int GROUPIAdminCacheGet(const char *szUser);
void GROUPIAdminCacheSet(const char *szUser, int answer);
/* An LDAP user is an administrator when one of its groups is
 * "administrators@" and the login suffix. 1, 0, -1. */
int GROUPIIsLDAPAdmin(const char *szUser);

#ifdef __cplusplus
}
#endif

#endif

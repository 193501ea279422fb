/* NFS export rules of shared folders: the client rules of one share path as
 * the exports files "/etc/exports" and "/etc/exports_map" hold them, read
 * through the appliance's exports library and written in its line format. */
#ifndef ZELK_NFS_H
#define ZELK_NFS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZELK_NFS_EXPORTS      "/etc/exports"
#define ZELK_NFS_EXPORTS_MAP  "/etc/exports_map"
#define ZELK_NFS_EXPORT_LIB   "/lib/libexportent.so"

#define ZELK_NFS_PATH_SIZE    508
#define ZELK_NFS_CLIENT_SIZE  1024
/* Longest client text a rule may carry. */
#define ZELK_NFS_CLIENT_MAX   255

/* squash */
#define ZELK_NFS_SQUASH_NONE  0 /* root keeps its rights */
#define ZELK_NFS_SQUASH_ADMIN 1 /* root becomes uid 1024, gid 100 */
#define ZELK_NFS_SQUASH_GUEST 2 /* root becomes uid 1025, gid 100 */

typedef struct _tag_ZELKNFSRULE {
    char szClient[ZELK_NFS_CLIENT_SIZE]; /* host, netgroup, wildcard, address/prefix */
    int32_t writable;                    /* 1 read-write, 0 read-only */
    int32_t squash;                      /* ZELK_NFS_SQUASH_* */
    int32_t sync;                        /* 1 sync, 0 async */
    struct _tag_ZELKNFSRULE *pNext;
} ZELKNFSRULE, *PZELKNFSRULE;

typedef struct _tag_ZELKNFSRULES {
    char szPath[ZELK_NFS_PATH_SIZE];
    PZELKNFSRULE pRule; /* first rule, NULL for none */
} ZELKNFSRULES, *PZELKNFSRULES;

/* ---- The exports library's entry, as "getexportent" returns it ---- */

#define ZELK_NFS_ENT_PATH_SIZE 1025

#define ZELK_NFSEXP_READONLY     0x0001
#define ZELK_NFSEXP_INSECURE     0x0002
#define ZELK_NFSEXP_ROOTSQUASH   0x0004
#define ZELK_NFSEXP_ALLSQUASH    0x0008
#define ZELK_NFSEXP_ASYNC        0x0010
#define ZELK_NFSEXP_NOHIDE       0x0200
#define ZELK_NFSEXP_NOSUBTREE    0x0400
#define ZELK_NFSEXP_NOAUTHNLM    0x0800 /* insecure locks */
#define ZELK_NFSEXP_FSID         0x2000
#define ZELK_NFSEXP_CROSSMOUNT   0x4000
#define ZELK_NFSEXP_NOACL        0x8000

/* e_fslocmethod */
#define ZELK_NFS_FSLOC_NONE     0
#define ZELK_NFS_FSLOC_REFER    1
#define ZELK_NFS_FSLOC_REPLICA  2

struct exportent {
    char *e_hostname;
    char e_path[ZELK_NFS_ENT_PATH_SIZE];
    int32_t e_flags;
    int32_t e_anonuid;
    int32_t e_anongid;
    int32_t *e_squids; /* pairs (low, high) */
    int32_t e_nsquids;
    int32_t *e_sqgids;
    int32_t e_nsqgids;
    int32_t e_fsid;
    char *e_mountpoint;
    int32_t e_fslocmethod;
    char *e_fslocdata;
    char *e_uuid;
};

/* The library's three functions, resolved in this order. */
typedef void (*ZELK_SETEXPORTENT_FN)(const char *szFile, const char *szMode);
typedef struct exportent *(*ZELK_GETEXPORTENT_FN)(int fromKernel, int fromExports);
typedef void (*ZELK_ENDEXPORTENT_FN)(void);

/* The rules of szTargetPath in szFile, last in the file first: 1 with a new
 * record in *ppRules (freed with ZELKNFSRuleFree); 0 when no entry has
 * exactly that path; -1 (0x0D00 bad arguments; library, memory and read
 * failures set no code). */
int ZELKNFSRuleGet(const char *szFile, const char *szTargetPath, PZELKNFSRULES *ppRules);

/* Under the "exports" lock, rewrites "/etc/exports" and "/etc/exports_map"
 * so that szPath (compared ignoring case) has exactly the given rules,
 * written under pRules->szPath; NULL or a record without rules removes the
 * path. Both files change or neither does. 0; -1 (0x0D00 for a path not
 * below "/volume" or a client that is not a host, netgroup, wildcard or
 * address text). */
int ZELKNFSRuleSet(const char *szPath, const ZELKNFSRULES *pRules);

/* Removes every entry of szPath (ignoring case) from one exports file under
 * the "exports" lock. 0; -1. */
int ZELKNFSRuleRemove(const char *szFile, const char *szPath);

/* Moves the rules of szOldPath in szFile to szNewPath in both exports files
 * (the rules then stand in reverse order). 0, also when there were none;
 * -1. */
int ZELKNFSRuleChangePath(const char *szFile, const char *szOldPath, const char *szNewPath);

/* Frees every rule and then the record; NULL is accepted. */
void ZELKNFSRuleFree(PZELKNFSRULES pRules);

#ifdef __cplusplus
}
#endif

#endif

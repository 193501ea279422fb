/* The configuration files of the iSCSI target service: targets, LUNs,
 * LUN-to-target mappings and initiator access lists, each in a text
 * configuration file of its own. A load reads them into an ISCSI_CONF (three
 * circular lists, selected by a filter and cross-linked); the other
 * operations add, update or remove one section. Every file is read and
 * written only under its own space action lock (10 seconds at most), and no
 * operation holds two of those locks at once.
 *
 * Failure: -1 with the error state set: 0x0D00 bad arguments (also names,
 * IQNs and values that would change a file's structure), 0x0200 memory,
 * 0x8100 a section that cannot be read or written; a lock failure keeps the
 * lock's own code. */
#ifndef ZELK_ISCSI_H
#define ZELK_ISCSI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZELK_ISCSI_TARGET_CONF  "/usr/zelk/etc/iscsi_target.conf"  /* holds CHAP secrets: 0600 */
#define ZELK_ISCSI_LUN_CONF     "/usr/zelk/etc/iscsi_lun.conf"
#define ZELK_ISCSI_MAPPING_CONF "/usr/zelk/etc/iscsi_mapping.conf"
#define ZELK_ISCSI_ACL_CONF     "/usr/zelk/etc/iscsi_acl.conf"

/* A section that cannot be read or written. */
#define ZELK_ISCSI_ERR_SECTION 0x8100

/* The appliance's default iSCSI qualified-name prefix; the default access
 * list of a target is the entry of this prefix and ":default.acl". */
#define ZELK_ISCSI_DEFAULT_IQN_PREFIX "iqn.2000-01.com.zelk"
#define ZELK_ISCSI_DEFAULT_ACL_SUFFIX ":default.acl"

/* Ranges of ZELKIscsiConfMappingAdd and the access-list operations. */
#define ZELK_ISCSI_TID_MAX       256
#define ZELK_ISCSI_LID_MAX       1024
#define ZELK_ISCSI_LUN_MAX       255
#define ZELK_ISCSI_AUTHORITY_MAX 3

/* ISCSI_TARGET auth. */
#define ZELK_ISCSI_AUTH_NONE   0
#define ZELK_ISCSI_AUTH_CHAP   1
#define ZELK_ISCSI_AUTH_MUTUAL 2

/* ISCSI_LUN kind. */
#define ZELK_ISCSI_LUN_FILE  1 /* a file under "/volume" */
#define ZELK_ISCSI_LUN_BLOCK 2 /* a block device under "/dev" (or an empty path) */

/* ISCSI_CONF_FILTER flags: what to load ... */
#define ZELK_ISCSI_LOAD_TARGET  0x1000
#define ZELK_ISCSI_LOAD_LUN     0x2000
#define ZELK_ISCSI_LOAD_MAPPING 0x4000
#define ZELK_ISCSI_LOAD_ALL     0x7000 /* exactly this: backup objects are left out */
#define ZELK_ISCSI_MAPPED_ONLY  0x200  /* keep only what a mapping links */
/* ... and the criteria. */
#define ZELK_ISCSI_FILTER_TID         0x1   /* targets and mappings: tid equals */
#define ZELK_ISCSI_FILTER_ROOTPATH    0x2   /* LUNs: rootpath equals */
#define ZELK_ISCSI_FILTER_TARGET_NAME 0x4   /* targets: name equals */
#define ZELK_ISCSI_FILTER_IQN         0x8   /* targets: iqn equals */
#define ZELK_ISCSI_FILTER_LUN_NAME    0x10  /* LUNs: name equals */
#define ZELK_ISCSI_FILTER_LID         0x20  /* LUNs and mappings: lid equals */
#define ZELK_ISCSI_FILTER_LUN         0x40  /* mappings: lun equals */
#define ZELK_ISCSI_FILTER_LIDS        0x80  /* LUNs: a lid of pLids passes */
#define ZELK_ISCSI_FILTER_TIDS        0x100 /* targets: tid in pTids */

/* Link of a circular doubly linked list; an empty head points at itself. */
typedef struct _ISCSI_LIST_LINK {
    struct _ISCSI_LIST_LINK *next;
    struct _ISCSI_LIST_LINK *prev;
} ISCSI_LIST_LINK;

/* One target; one heap block per target. */
typedef struct _ISCSI_TARGET {
    int32_t tid;
    int32_t isEnabled;       /* 1: "enabled" is "yes" (written back from this field) */
    int32_t isEnabledLoaded; /* the same value as loaded */
    int32_t hdrChksum;       /* header digest on (1) */
    int32_t dataChksum;      /* data digest on (1) */
    int32_t bkpObj;          /* 1: the target is a backup object */
    char szName[256];
    char szIqn[256];
    int32_t recvSegBytes;    /* maximum receive data segment length */
    int32_t sendSegBytes;    /* maximum send data segment length */
    int32_t maxSessions;     /* 1 when the key is missing */
    int32_t auth;            /* ZELK_ISCSI_AUTH_* */
    char szUsername[64];
    char szPassword[64];     /* CHAP secret */
    char szMutualUsername[64];
    char szMutualPassword[64];
    ISCSI_LIST_LINK link;
} ISCSI_TARGET;

typedef struct _ISCSI_LUN {
    int32_t lid;
    int32_t preAlloc;     /* space allocated in advance (1) */
    int32_t bkpObj;       /* backup object (1) */
    int32_t vaaiSupport;  /* VAAI support (1) */
    unsigned long long ullBytes;
    char szName[256];
    char szRootPath[4095]; /* a file under "/volume" or a block device under "/dev" */
    int32_t kind;          /* ZELK_ISCSI_LUN_* */
    ISCSI_LIST_LINK link;
} ISCSI_LUN;

typedef struct _ISCSI_MAPPING {
    int32_t lun;           /* the LUN number the target shows */
    int32_t lid;
    int32_t tid;
    ISCSI_LUN *pLun;       /* the LUN with that lid, or NULL */
    ISCSI_TARGET *pTarget; /* the target with that tid, or NULL */
    ISCSI_LIST_LINK link;
} ISCSI_MAPPING;

/* Caller-owned; each list in the order of the sections in its file. */
typedef struct _ISCSI_CONF {
    int32_t lunCount;
    int32_t targetCount;
    int32_t mappingCount;
    ISCSI_LIST_LINK lunList;     /* ISCSI_LUN.link */
    ISCSI_LIST_LINK targetList;  /* ISCSI_TARGET.link */
    ISCSI_LIST_LINK mappingList; /* ISCSI_MAPPING.link */
} ISCSI_CONF;

/* Caller-owned; a field is used only when its flag is set. */
typedef struct _ISCSI_CONF_FILTER {
    uint32_t flags;
    int32_t tid;
    int32_t lid;
    int32_t lun;
    const char *szRootPath;
    const char *szTargetName;
    const char *szLunName;
    const char *szIqn;
    const int32_t *pTids;
    const int32_t *pLids;
    int32_t tidCount;
    int32_t lidCount;
} ISCSI_CONF_FILTER;

/* Loads what the filter selects into pConf (its lists are made empty
 * first). 0; -1 with pConf left empty. */
int ZELKIscsiConfGet(const ISCSI_CONF_FILTER *pFilter, ISCSI_CONF *pConf);
/* Frees every record of pConf and sets its counts to 0. */
void ZELKIscsiConfFree(ISCSI_CONF *pConf);

/* Adds section "iSCSI_T<tid>" or updates it (keys the record does not set
 * keep their stored values). 0; -1. */
int ZELKIscsiConfTargetAdd(const ISCSI_TARGET *pTarget);
/* Removes the target's section, then every access-list section of its tid.
 * 0 (also when there was nothing to remove); -1 when either step failed. */
int ZELKIscsiConfTargetRemove(const ISCSI_TARGET *pTarget);
/* Adds or updates section "iSCSI_L<lid>". 0; -1. */
int ZELKIscsiConfLUNAdd(const ISCSI_LUN *pLun);
/* Removes section "iSCSI_L<lid>". 0; -1. */
int ZELKIscsiConfLUNRemove(const ISCSI_LUN *pLun);
/* Adds or updates "iSCSI_MAP_T<tid>_L<lid>": tid 1 to 256, lid 1 to 1024,
 * lun 0 to 255. 0; -1. */
int ZELKIscsiConfMappingAdd(int tid, int lid, int lun);
/* Adds or updates "iSCSI_ACL_T<tid>_<initiator IQN>": tid 1 to 256, an IQN
 * without blanks, authority 0 to 3. 0; -1. */
int ZELKIscsiConfACLAdd(int tid, const char *szInitiatorIqn, int authority);
/* Removes that access-list section. 0; -1. */
int ZELKIscsiConfACLRemove(int tid, const char *szInitiatorIqn);
/* The number of targets with that name; -1. */
int ZELKIscsiIsTargetNameExist(const char *szTargetName);

#ifdef __cplusplus
}
#endif

#endif

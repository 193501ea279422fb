/* Virtual space layers: the layer table (flash cache, high availability,
 * snapshot origin, lowest first), the layer status file that records which
 * layers each space carries and the device each exposes, and the look-ups
 * other storage code makes in it.
 *
 * Status file lines: <space UUID>="SPACE:<path>[,<LAYER>:<device>...],
 * REFERENCE:<reference>", layers in table order. Every access holds a flock
 * on the lock file; each change is copied to the archive file. */
#ifndef ZELK_VSPACE_H
#define ZELK_VSPACE_H

#include "ylib_hash.h"
#include "zelk_space.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Layer types: bits, combinable into masks. */
#define VSPACE_TYPE_FCACHE 1
#define VSPACE_TYPE_SNAPSHOT_ORG 2
#define VSPACE_TYPE_HA 4
#define VSPACE_TYPE_ALL 7

#define VSPACE_LAYER_STATUS_FILE "/tmp/vspace_layer.status"
#define VSPACE_LAYER_LOCK_FILE "/tmp/vspace_layer.lock"
#define VSPACE_LAYER_ARCHIVE_FILE "/etc/space/vspace_layer.conf"
#define VSPACE_KEY_SPACE "SPACE"
#define VSPACE_KEY_REFERENCE "REFERENCE"

/* Error codes of the layer code. */
#define VSPACE_ERR_STEP 0x8100   /* a step of create, delete or a check failed */
#define VSPACE_ERR_BAD_ENTRY 0x2A00

/* One item of an entry; zeroed heap block, name and value heap copies.
 * Freed with VirtualSpaceLayerEntryListFree. */
typedef struct _VSPACE_LAYER_ENTRY {
    int type; /* the layer type of the name; -1 for SPACE, REFERENCE or unknown */
    char *szName;
    char *szValue;
    struct _VSPACE_LAYER_ENTRY *next;
} VSPACE_LAYER_ENTRY;

/* Which entry: by key (the space's UUID) when given, else by SPACE value. */
typedef struct _VSPACE_LAYER_CRITERIA {
    const char *szKey;
    const char *szSpacePath;
} VSPACE_LAYER_CRITERIA;

/* Which entry for a path look-up: by REFERENCE when given, else by SPACE. */
typedef struct _VSPACE_PATH_CRITERIA {
    const char *szReference;
    const char *szSpacePath;
} VSPACE_PATH_CRITERIA;

void VirtualSpaceLayerEntryListFree(VSPACE_LAYER_ENTRY *pList);

/* Reads one entry of the file into the hash (added to what it holds) and/or
 * a new node list. 0; -1 (0x0D00 bad arguments, 0x2000 no such entry or no
 * file, 0x0400 lock not obtained, 0x2A00 broken entry). */
int ZELKVirtualSpaceLayerGet(const char *szFile, const VSPACE_LAYER_CRITERIA *pCriteria,
                             PYLIBSZHASH *ppHash, VSPACE_LAYER_ENTRY **ppList);
/* Writes the key's line from the hash (SPACE, the layers in table order,
 * REFERENCE; other keys left out), or removes it when only SPACE and
 * REFERENCE are left, then archives the file. A hash without items: 0,
 * nothing written. 0; -1. */
int ZELKVirtualSpaceLayerSet(const char *szKey, const YLIBSZHASH *pHash);
/* The device of one layer of the matching entry. 0; -1 (0x0D00, 0x8100 file
 * not opened, 0x2A00 broken entry, 0x2000 layer absent in the entry, 0x0600
 * no entry matches). */
int ZELKVirtualSpaceLayerPathGet(int type, const VSPACE_PATH_CRITERIA *pCriteria, char *szOut,
                                 int cbOut);
/* The SPACE value of the entry in which any item has this value. 0; -1
 * (0x0D00, 0x8100, 0x0600). Broken entries are passed over. */
int ZELKVirtualSpaceLayerSpacePathGet(const char *szLayerPath, char *szOut, int cbOut);
/* Fills the space's top and snapshot layer paths from its entry (both
 * emptied first). 0, also without an entry; -1. */
int ZELKVirtualSpaceInfoCheck(SPACE_INFO *pSpace);

/* The layer table look-ups. */
const char *VSpaceOpNameGet(int type);
int VSpaceOpTypeGet(const char *szName);
/* The value of the highest layer present in the hash. 0; -1. */
int VSpaceOpTopPathGet(const YLIBSZHASH *pHash, char *szOut, int cbOut);
/* The value of one layer type in the hash. 0; -1 when absent. */
int VSpaceOpLayerPathGet(const YLIBSZHASH *pHash, int type, char *szOut, int cbOut);
/* The space's top layer path and snapshot layer path from the hash, each
 * left as it was when absent. 0; -1 for missing arguments. */
int VSpaceOpSpaceInfoFill(const YLIBSZHASH *pHash, SPACE_INFO *pSpace);


/* ---- The layer table ----
 * One row per layer type, lowest layer first, ended by a row of type 0. The
 * walkers below work on gpVSpaceImplTable, the built-in table unless a
 * caller points it at another. Operations answer a negative number on
 * failure; an absent create or change slot counts as -99. */
#define VSPACE_PATH_SIZE 128
#define VSPACE_OP_ABSENT (-99)

/* Error codes of the layer checks. */
#define VSPACE_ERR_UNKNOWN_TYPE 0xBC00
#define VSPACE_ERR_OTHER_LAYERS 0x6400

/* Actions that ZELKVirtualSpaceCanDo decides on (0 create ... 11). */
#define VSPACE_ACTION_CREATE 0
#define VSPACE_ACTION_DELETE 1
#define VSPACE_ACTION_MAX 11

/* create and load: build on the device. */
typedef struct _VSPACE_CREATE_ARG {
    const char *szDevice;
    SPACE_INFO *pSpace;
    void *pConfig; /* the layer's own configuration record, or NULL */
} VSPACE_CREATE_ARG;

/* delete and unload. */
typedef struct _VSPACE_DELETE_ARG {
    const char *szLayerPath;
    SPACE_INFO *pSpace;
} VSPACE_DELETE_ARG;

/* change flags: 1 a new reference path, 2 a new RAID UUID. */
#define VSPACE_CHANGE_REFERENCE 0x1
#define VSPACE_CHANGE_RAID_UUID 0x2
typedef struct _VSPACE_CHANGE_ARG {
    int flags;
    SPACE_INFO *pSpace;
    const char *szOldRaidUUID;
    const char *szNewRaidUUID;
    const char *szNewReferencePath;
} VSPACE_CHANGE_ARG;

typedef struct _VSPACE_RESIZE_ARG {
    SPACE_INFO *pSpace;
    const char *szDevice; /* the device under the layer */
} VSPACE_RESIZE_ARG;

typedef struct _VSPACE_STATUS_ARG {
    const void *pIgnored;
    const char *szDevice;
} VSPACE_STATUS_ARG;

typedef struct _VSPACE_CAN_APPLY_ARG {
    int spaceType;
    void *pConfig;
    int action;
    int force;
} VSPACE_CAN_APPLY_ARG;

typedef struct _VSPACE_CONF_SEARCH_ARG {
    const char *szSpaceUUID;
    SPACE_INFO *pSpace;
    void *pConfigList;
} VSPACE_CONF_SEARCH_ARG;

typedef struct _VSPACE_IMPL {
    int type;
    const char *szName;
    int (*create)(const VSPACE_CREATE_ARG *pArg, char *szOut /* VSPACE_PATH_SIZE */);
    int (*del)(const VSPACE_DELETE_ARG *pArg);
    int (*load)(const VSPACE_CREATE_ARG *pArg, char *szOut /* VSPACE_PATH_SIZE */);
    int (*unload)(const VSPACE_DELETE_ARG *pArg);
    int (*change)(const VSPACE_CHANGE_ARG *pArg);
    int (*resize)(const VSPACE_RESIZE_ARG *pArg);
    int (*status)(const VSPACE_STATUS_ARG *pArg, int *pAnswer);
    int (*init)(int value);
    int (*canApply)(const VSPACE_CAN_APPLY_ARG *pArg);
    int (*isSupported)(void);
    /* 1 and *ppConfig when found, else 0 */
    int (*confSearch)(const VSPACE_CONF_SEARCH_ARG *pArg, void **ppConfig);
    void *(*configGet)(void);
    void (*configFree)(void *pList);
} VSPACE_IMPL;

extern const VSPACE_IMPL gVSpaceImplBuiltin[];
extern const VSPACE_IMPL *gpVSpaceImplTable;

/* ---- Layers of a space ---- */
/* Adds a layer of the type (configuration NULL: the layer's own stored one)
 * under the layers above it, which are loaded again on top. szOut (may be
 * NULL) receives the new top device. 0; -1. */
int ZELKVirtualSpaceCreate(SPACE_INFO *pSpace, int type, void *pConfig, char *szOut, int cbOut);
/* Removes the layer of the type; the layers above are loaded again on the
 * device under it. A type the space does not carry: 0, nothing touched. */
int ZELKVirtualSpaceDelete(SPACE_INFO *pSpace, int type, char *szOut, int cbOut);
/* Deletes every layer and the space's entry; szOut (when given with a
 * positive length) receives the space's path. 0; -1. */
int ZELKVirtualSpaceDeleteAll(SPACE_INFO *pSpace, char *szOut, int cbOut);
/* 1 when the action may be done on the stack, 0 when not (the error state
 * tells why), -1 for a missing space. */
int ZELKVirtualSpaceCanDo(SPACE_INFO *pSpace, int action, int typeMask, int *pAnswer);
/* The type bits of the layers the space carries. 0; -1. */
int ZELKVirtualSpaceLayerNumGet(SPACE_INFO *pSpace, int *pBits);

/* ---- Walkers over the layer table ---- */
const VSPACE_IMPL *VSpaceImplFind(int type);
int VSpaceOpUnderPathGet(int type, const YLIBSZHASH *pHash, char *szOut, int cbOut);
/* mode 1: the path under the layer of the type; mode 2: its own path. */
#define VSPACE_UNLOAD_ABOVE_UNDER 1
#define VSPACE_UNLOAD_ABOVE_SELF 2
int VSpaceOpUnloadAbove(const char *szUUID, SPACE_INFO *pSpace, int type, const YLIBSZHASH *pHash,
                        int mode, char *szOut, int cbOut);
int VSpaceOpCreate(int type, const char *szDevice, SPACE_INFO *pSpace, void *pConfig,
                   PYLIBSZHASH *ppHash, char *szOut, int cbOut);
int VSpaceOpLoad(int type, SPACE_INFO *pSpace, const char *szDevice, void *pConfig,
                 PYLIBSZHASH *ppHash, char *szOut, int cbOut);
int VSpaceOpLoadOrCreate(const VSPACE_IMPL *pRow, const char *szDevice, SPACE_INFO *pSpace,
                         const char *szUUID, void *pConfigList, PYLIBSZHASH *ppHash, char *szOut,
                         int cbOut);
int VSpaceOpUnload(int type, const char *szLayerPath, SPACE_INFO *pSpace, PYLIBSZHASH *ppHash,
                   char *szOut, int cbOut);
int VSpaceOpDelete(int type, const char *szLayerPath, SPACE_INFO *pSpace, PYLIBSZHASH *ppHash,
                   char *szOut, int cbOut);
int VSpaceOpReload(int type, const char *szDevice, const char *szUUID, SPACE_INFO *pSpace,
                   const YLIBSZHASH *pHash, char *szOut, int cbOut);
int VSpaceOpUnloadAll(SPACE_INFO *pSpace, PYLIBSZHASH *ppHash, char *szOut, int cbOut, int *pMask);
/* 1 when every row of the mask has a resize operation, else 0. */
int VSpaceOpCanResize(int mask);
int VSpaceOpResize(SPACE_INFO *pSpace, int mask, const YLIBSZHASH *pHash, char *szOut, int cbOut);
/* Always 0: a failing change is logged. */
int VSpaceOpChange(SPACE_INFO *pSpace, int flags, const char *szNewReference,
                   const char *szOldRaidUUID, const char *szNewRaidUUID, int mask);
void *VSpaceOpConfigGet(int type);
void *VSpaceOpConfSearch(int type, const VSPACE_CONF_SEARCH_ARG *pArg);
void VSpaceOpConfigFree(int type, void *pList);

/* Run-time loaded libraries of the layers: the symbol (the library opened
 * with RTLD_LAZY|RTLD_NODELETE into *ppHandle when not yet open); NULL
 * (0x0D00, 0x0900 not opened, 0x8000 no such symbol). */
void *VSpaceDlSym(void **ppHandle, const char *szLibrary, const char *szSymbol);
void VSpaceDlClose(void *pHandle);

/* ---- Snapshot origin ("vol<N>-origin" over a volume's device) ---- */
#define SNAPSHOT_ORIGIN_MARKER "/tmp/snap-origin-module-init"
#define SNAPSHOT_ORIGIN_SETTING "enable_snapshot_origin"
/* "/dev/mapper/vol<N>-origin" of "/volume<N>" (N > 0); a new text freed with
 * SnapshotOriginPathFree; NULL. */
char *ZELKSpaceSnapshotOriginPathGet(const char *szVolumePath);
void SnapshotOriginPathFree(char *szPath);
int ZELKSpaceSnapshotOriginCreate(SPACE_INFO *pSpace, const char *szDevice);
int ZELKSpaceSnapshotOriginDelete(SPACE_INFO *pSpace);
int ZELKSpaceSnapshotOriginResize(SPACE_INFO *pSpace, const char *szDevice);
int ZELKSpaceSnapshotOriginInit(void);
int ZELKSpaceSnapshotOriginEnable(void);
int ZELKSpaceSnapshotOriginDisable(void);
int ZELKSpaceSnapshotOriginAdd(SPACE_INFO *pSpace);
int ZELKSpaceSnapshotOriginRemove(SPACE_INFO *pSpace);
int ZELKSpaceSnapshotOriginPathFill(SPACE_INFO *pList);

#ifdef __cplusplus
}
#endif

#endif

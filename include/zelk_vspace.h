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

#ifdef __cplusplus
}
#endif

#endif

/* Storage pool metadata: the small key/value store at the start of a pool's
 * reserved logical volume ("%s/zelk_vg_reserved_area" of the volume-group
 * path). Keys are logical-volume names of the pool ("iscsi_N" maps to a
 * LUN's reference, "volume_N" to a volume's description).
 *
 * On the device, integers are 32-bit big-endian words:
 *   0    magic "ZELKORAN_POOL_META_SUPER_BLOCK", NUL filled to 64 bytes
 *   64   version (1)
 *   68   count of live slots
 *   72 + 2048 * i         key of slot i   (1024 bytes, NUL-terminated)
 *   72 + 2048 * i + 1024  value of slot i (1024 bytes, NUL-terminated)
 * A slot whose key is "@deleted" is free. A scan reads slots in order,
 * passes over free ones and stops after count live slots.
 *
 * Access goes through a table of operations chosen by the store's version;
 * the three wrappers open the store, run one operation and close it. */
#ifndef ZELK_POOL_META_H
#define ZELK_POOL_META_H

#include <stdint.h>

#include "ylib_hash.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZELK_POOL_META_FILE "zelk_vg_reserved_area"
#define ZELK_POOL_META_MAGIC "ZELKORAN_POOL_META_SUPER_BLOCK"
#define ZELK_POOL_META_VERSION 1
#define ZELK_POOL_META_FREE_KEY "@deleted"
#define ZELK_POOL_META_HEADER_SIZE 72
#define ZELK_POOL_META_SLOT_SIZE 2048
#define ZELK_POOL_META_FIELD_SIZE 1024

/* Error code of a bad header (magic, version), and of an added key that
 * a live slot already holds. */
#define ZELK_POOL_META_ERR 0x2100

/* Open flags of ZELKSpacePoolMetaOpen. */
#define ZELK_POOL_META_READ 0
#define ZELK_POOL_META_READ_WRITE 2

/* The header as read from the device (integers in host order), kept in
 * step by add and remove. */
typedef struct _POOL_META_HEADER {
    char szMagic[64];
    uint32_t version;
    uint32_t count;
} POOL_META_HEADER;

/* An open store, owned by the caller (usually on the stack, zero-filled
 * before opening). */
typedef struct _POOL_META {
    int fd; /* -1 when closed */
    char szPath[257];
    POOL_META_HEADER header;
} POOL_META;

/* The operations of one store version, in this order. Texts longer than
 * 1023 bytes are refused (0x0D00), never cut. */
typedef struct _POOL_META_OPS {
    /* 0 added; -1 with ZELK_POOL_META_ERR when a slot scanned before the
     * first free slot has the key; -1. */
    int (*pfnAdd)(POOL_META *pMeta, const char *szKey, const char *szValue);
    /* 1 found (the value copied, cut to the buffer); 0 not found; -1. */
    int (*pfnValueGet)(POOL_META *pMeta, const char *szKey, char *szBuf, int cbBuf);
    /* 1 found (the key of the first live slot with the value); 0; -1. */
    int (*pfnKeyGet)(POOL_META *pMeta, const char *szValue, char *szBuf, int cbBuf);
    /* 1 replaced; 0 not found; -1. */
    int (*pfnSet)(POOL_META *pMeta, const char *szKey, const char *szValue);
    /* 1 removed; 0 not found; -1. */
    int (*pfnRemove)(POOL_META *pMeta, const char *szKey);
    /* 0, every live pair set into the hash in slot order; -1. */
    int (*pfnAll)(POOL_META *pMeta, PYLIBSZHASH *ppHash);
} POOL_META_OPS;

/* A look-up of ZELKSpacePoolMetaGet: by key when szKey is given, else by
 * value. */
typedef struct _POOL_META_PAIR {
    const char *szKey;
    const char *szValue;
} POOL_META_PAIR;

/* Opens the store of the volume-group path (flags ZELK_POOL_META_READ or
 * ZELK_POOL_META_READ_WRITE; never created), reads and checks its header
 * and copies its version's table into pOps. 0; -1 (0x0D00 for missing
 * arguments, ZELK_POOL_META_ERR for a bad magic or version), the store
 * then closed. */
int ZELKSpacePoolMetaOpen(const char *szVGPath, int flags, POOL_META *pMeta,
                          POOL_META_OPS *pOps);
/* Closes the store's device when it is open. */
void SpacePoolMetaClose(POOL_META *pMeta);
/* The header of the store on fd, always at offset 0. 0; -1. */
int ReadHeader(int fd, POOL_META_HEADER *pHeader);
/* Writes the store's header at offset 0. 0; -1 (0x0D00 when closed). */
int SpacePoolMetaHeaderSet(POOL_META *pMeta);

/* The version-1 operations (the table's entries). */
int SpacePoolMetaAdd(POOL_META *pMeta, const char *szKey, const char *szValue);
int SpacePoolMetaValueGet(POOL_META *pMeta, const char *szKey, char *szBuf, int cbBuf);
int SpacePoolMetaKeyGet(POOL_META *pMeta, const char *szValue, char *szBuf, int cbBuf);
int SpacePoolMetaSet(POOL_META *pMeta, const char *szKey, const char *szValue);
int SpacePoolMetaRemove(POOL_META *pMeta, const char *szKey);
int SpacePoolMetaAll(POOL_META *pMeta, PYLIBSZHASH *ppHash);

/* The value of a key (or the key of a value) into the buffer, which is left
 * as it was when nothing matches. 0 when the look-up ran, found or not; -1
 * (0x0D00 for bad arguments). */
int ZELKSpacePoolMetaGet(const char *szVGPath, const POOL_META_PAIR *pPair, char *szBuf,
                         int cbBuf);
/* Every pair into an existing hash. 0; -1 (0x0D00 for bad arguments). */
int ZELKSpacePoolMetaEnum(const char *szVGPath, PYLIBSZHASH *ppHash);
/* Removes the key's pair. 0 when the removal ran (also for an absent key);
 * -1 (0x0D00 for bad arguments). */
int ZELKSpacePoolMetaDelete(const char *szVGPath, const char *szKey);

#ifdef __cplusplus
}
#endif

#endif

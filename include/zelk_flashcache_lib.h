/* The flash-cache library of the appliance, "/lib/libzelkflashcache.so",
 * loaded at run time by the FCACHE layer: its records and the prototypes of
 * the symbols looked up by name. The layer uses only the fields named here;
 * the library owns configuration and statistics records. */
#ifndef ZELK_FLASHCACHE_LIB_H
#define ZELK_FLASHCACHE_LIB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZELK_FLASHCACHE_LIB "/lib/libzelkflashcache.so"
#define ZELK_FLASHCACHE_BLOCK_SIZE 4096

/* Search kinds. */
#define FLASHCACHE_SEARCH_UUID 2       /* the RAID UUID of the cached space */
#define FLASHCACHE_SEARCH_REFERENCE 5  /* the reference path */
#define FLASHCACHE_SEARCH_CACHE_DEV 6  /* the cache device path */

/* One stored configuration; a list through next. */
typedef struct _FLASHCACHE_CONF {
    char *szSSDSpaceUUID;
    char *szSSDDevPath;
    char *szRaidUUID;
    char *szCachedDevPath;
    char *szReferencePath;
    void *words[4]; /* the library's own, copied into the create record */
    struct _FLASHCACHE_CONF *next;
} FLASHCACHE_CONF;

/* Zeroed before use. */
typedef struct _FLASHCACHE_SEARCH {
    int32_t kind;
    void *reserved[2];
    const char *szKey;       /* kinds 2 and 6 */
    const char *szReference; /* kind 5 */
} FLASHCACHE_SEARCH;

/* Zeroed before use. */
typedef struct _FLASHCACHE_CREATE {
    const char *szSSDDevPath;
    const char *szCachedDevPath;
    void *reserved[2];
    uint64_t cacheSizeKiB;
    void *words[4];
} FLASHCACHE_CREATE;

/* The memory a cache needs: the second half. */
typedef struct _FLASHCACHE_RAM_NEED {
    uint64_t reserved;
    uint64_t bytes;
} FLASHCACHE_RAM_NEED;

/* One cache's statistics; a list through next. */
typedef struct _FLASHCACHE_STAT {
    char *szSSDSpacePath;
    char *szCacheDevPath;
    struct _FLASHCACHE_STAT *next;
} FLASHCACHE_STAT;

int ZELKFlashCacheRamNeedGet(uint64_t cacheBytes, int blockSize, int zero, FLASHCACHE_RAM_NEED *pOut);
int ZELKFlashCacheCountByMemSize(uint64_t memBytes, int blockSize, int zero, uint64_t *pCacheBytes);
int ZELKFlashCacheCreate(const FLASHCACHE_CREATE *pCreate, char *szOut, int cbOut);
int ZELKFlashCacheConfigSet(const FLASHCACHE_CONF *pConf);
int ZELKFlashCacheConfigGet(const void *pNull, FLASHCACHE_CONF **ppList);
void ZELKFlashCacheConfigFree(FLASHCACHE_CONF *pList);
/* 1 and *ppFound (a node of the list) when found. */
int ZELKFlashCacheConfSearch(const FLASHCACHE_SEARCH *pSearch, FLASHCACHE_CONF *pList,
                             FLASHCACHE_CONF **ppFound);
int ZELKFlashCacheConfigDelete(const FLASHCACHE_SEARCH *pSearch);
/* Below 0 failure, 0 no such cache, above 0 found. */
int ZELKFlashCacheStatGet(const FLASHCACHE_SEARCH *pSearch, FLASHCACHE_STAT **ppStat);
void ZELKFlashCacheStatFree(FLASHCACHE_STAT **ppStat);
int ZELKFlashCacheDelete(const char *szCacheDev, const FLASHCACHE_STAT *pStat);

#ifdef __cplusplus
}
#endif

#endif

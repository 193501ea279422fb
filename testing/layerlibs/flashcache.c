/* Stand-in of the flash-cache library. State in <flashcache dir>:
 *   configs  "ssd space UUID|SSD device|RAID UUID|cached device|reference"
 *   caches   "cache device|SSD device|cached device|size KiB"
 *   next     the number of the next "/dev/mapper/cachedev<N>"
 *   ram_ratio  bytes of cache per byte of memory (default 1000): the memory
 *              a cache needs and the cache a memory allows
 * Every call is traced; "<symbol>.result" forces a symbol's result (nothing
 * else happens then). Built without ZELKFlashCacheRamNeedGet when
 * STANDIN_LACKS_RAM_NEED is defined. */
#define _GNU_SOURCE
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "include/zelk_flashcache_lib.h"
#include "layer_state.h"

#define FC_DIR ZELK_STANDIN_FLASHCACHE_DIR

/* The result is never 0, as ZELKFlashCacheRamNeedGet divides by it: an empty text, a 0 and a text
   that does not start with a number all give 1000. */
static uint64_t fc_ratio(void)
{
    char *text = layer_read(FC_DIR, "ram_ratio");
    uint64_t ratio = text[0] != '\0' ? strtoull(text, NULL, 10) : 1000;
    free(text);
    return ratio != 0 ? ratio : 1000;
}

/* Makes a null string printable and comparable. The same "(null)" is written into the state files,
   so a record stored with a null key is looked for under that text. */
static const char *fc_text(const char *text)
{
    return text != NULL ? text : "(null)";
}

#ifndef STANDIN_LACKS_RAM_NEED
/* Whole-number division: at the default ratio 1999 bytes of cache need 1 byte of memory. blockSize
   and zero reach only the trace. */
int ZELKFlashCacheRamNeedGet(uint64_t cacheBytes, int blockSize, int zero, FLASHCACHE_RAM_NEED *pOut)
{
    int rc = 0;
    /* A forced result leaves the output as the caller passed it, yet the call is still traced,
       with the forced value. The other functions follow the same pattern. */
    if (!layer_forced(FC_DIR, "ZELKFlashCacheRamNeedGet", &rc))
        pOut->bytes = cacheBytes / fc_ratio();
    layer_trace(FC_DIR, "ZELKFlashCacheRamNeedGet %" PRIu64 " %d %d = %d", cacheBytes, blockSize,
                zero, rc);
    return rc;
}
#endif

/* The inverse of ZELKFlashCacheRamNeedGet: at the default ratio 4096 bytes of memory allow 4096000
   bytes of cache. */
int ZELKFlashCacheCountByMemSize(uint64_t memBytes, int blockSize, int zero, uint64_t *pCacheBytes)
{
    int rc = 0;
    if (!layer_forced(FC_DIR, "ZELKFlashCacheCountByMemSize", &rc))
        *pCacheBytes = memBytes * fc_ratio();
    layer_trace(FC_DIR, "ZELKFlashCacheCountByMemSize %" PRIu64 " %d %d = %d", memBytes,
                blockSize, zero, rc);
    return rc;
}

/* Names the device from the stored counter and not from the number of caches, so deleting a cache
   does not free its number. With an empty counter the first device is cachedev1 and "2" is stored.
   szOut is written only when both files were. */
int ZELKFlashCacheCreate(const FLASHCACHE_CREATE *pCreate, char *szOut, int cbOut)
{
    int rc = 0;
    if (!layer_forced(FC_DIR, "ZELKFlashCacheCreate", &rc)) {
        char *next = layer_read(FC_DIR, "next");
        int number = next[0] != '\0' ? atoi(next) : 1;
        free(next);
        char dev[64];
        snprintf(dev, sizeof dev, "/dev/mapper/cachedev%d", number);
        char *caches = layer_read(FC_DIR, "caches");
        char *text = NULL;
        char counter[32];
        snprintf(counter, sizeof counter, "%d", number + 1);
        /* The old records come first and the new line is added at the end. The order of the ||
           matters: the counter moves on only after the cache list has been written. */
        if (asprintf(&text, "%s%s|%s|%s|%" PRIu64 "\n", caches, dev,
                     fc_text(pCreate->szSSDDevPath), fc_text(pCreate->szCachedDevPath),
                     pCreate->cacheSizeKiB) < 0 ||
            layer_write(FC_DIR, "caches", text) != 0 || layer_write(FC_DIR, "next", counter) != 0)
            rc = -1;
        else
            snprintf(szOut, (size_t)cbOut, "%s", dev);
        free(text);
        free(caches);
    }
    layer_trace(FC_DIR, "ZELKFlashCacheCreate %s %s %" PRIu64 " %p %d = %d",
                fc_text(pCreate->szSSDDevPath), fc_text(pCreate->szCachedDevPath),
                pCreate->cacheSizeKiB, pCreate->words[0], cbOut, rc);
    return rc;
}

/* Replaces instead of adding twice: the lines with this RAID UUID (column 2, counted from 0) are
   left out and the new one goes to the end, so an updated record also changes its place in the
   list. */
int ZELKFlashCacheConfigSet(const FLASHCACHE_CONF *pConf)
{
    int rc = 0;
    if (!layer_forced(FC_DIR, "ZELKFlashCacheConfigSet", &rc)) {
        char *configs = layer_read(FC_DIR, "configs");
        char *kept = layer_without(configs, 2, fc_text(pConf->szRaidUUID), NULL);
        char *text = NULL;
        if (asprintf(&text, "%s%s|%s|%s|%s|%s\n", kept, fc_text(pConf->szSSDSpaceUUID),
                     fc_text(pConf->szSSDDevPath), fc_text(pConf->szRaidUUID),
                     fc_text(pConf->szCachedDevPath), fc_text(pConf->szReferencePath)) < 0 ||
            layer_write(FC_DIR, "configs", text) != 0)
            rc = -1;
        free(text);
        free(kept);
        free(configs);
    }
    layer_trace(FC_DIR, "ZELKFlashCacheConfigSet %s %s = %d", fc_text(pConf->szRaidUUID),
                fc_text(pConf->szReferencePath), rc);
    return rc;
}

/* Builds a linked list in file order. No records give a null list with result 0, and so does a
   forced call with its own result. The caller releases the list with ZELKFlashCacheConfigFree. */
int ZELKFlashCacheConfigGet(const void *pNull, FLASHCACHE_CONF **ppList)
{
    int rc = 0;
    *ppList = NULL;
    if (!layer_forced(FC_DIR, "ZELKFlashCacheConfigGet", &rc)) {
        char *configs = layer_read(FC_DIR, "configs");
        FLASHCACHE_CONF **tail = ppList;
        for (const char *line = configs; *line != '\0';) {
            FLASHCACHE_CONF *conf = calloc(1, sizeof *conf);
            /* The order here must match the columns ZELKFlashCacheConfigSet writes, since the
               index in this array is the column number. */
            char **fields[] = {&conf->szSSDSpaceUUID, &conf->szSSDDevPath, &conf->szRaidUUID,
                               &conf->szCachedDevPath, &conf->szReferencePath};
            for (int i = 0; i < 5; ++i) {
                char field[512];
                layer_field(line, i, field, sizeof field);
                *fields[i] = strdup(field);
            }
            /* A word of the library's own, which the create record carries. */
            conf->words[0] = (void *)(uintptr_t)0x5eed;
            *tail = conf;
            /* tail points at the link to fill next, so the first record needs no case of its own. */
            tail = &conf->next;
            const char *end = strchr(line, '\n');
            /* A last line without a newline moves to the terminator, which ends the loop. */
            line = end != NULL ? end + 1 : line + strlen(line);
        }
        free(configs);
    }
    layer_trace(FC_DIR, "ZELKFlashCacheConfigGet %p = %d", pNull, rc);
    return rc;
}

void ZELKFlashCacheConfigFree(FLASHCACHE_CONF *pList)
{
    while (pList != NULL) {
        /* The link has to be read before its record is freed. */
        FLASHCACHE_CONF *next = pList->next;
        free(pList->szSSDSpaceUUID);
        free(pList->szSSDDevPath);
        free(pList->szRaidUUID);
        free(pList->szCachedDevPath);
        free(pList->szReferencePath);
        free(pList);
        pList = next;
    }
    layer_trace(FC_DIR, "ZELKFlashCacheConfigFree");
}

/* Returns 1 with the first match and 0 without one, leaving *ppFound untouched then. The match is
   a record of pList itself, not a copy, so it must not be freed apart from the list. */
int ZELKFlashCacheConfSearch(const FLASHCACHE_SEARCH *pSearch, FLASHCACHE_CONF *pList,
                             FLASHCACHE_CONF **ppFound)
{
    int rc = 0;
    if (!layer_forced(FC_DIR, "ZELKFlashCacheConfSearch", &rc)) {
        for (FLASHCACHE_CONF *c = pList; c != NULL && rc == 0; c = c->next) {
            /* Any kind other than the reference one compares the RAID UUID. */
            const char *have = pSearch->kind == FLASHCACHE_SEARCH_REFERENCE ? c->szReferencePath
                                                                             : c->szRaidUUID;
            const char *want =
                pSearch->kind == FLASHCACHE_SEARCH_REFERENCE ? pSearch->szReference : pSearch->szKey;
            if (have != NULL && want != NULL && strcmp(have, want) == 0) {
                *ppFound = c;
                rc = 1;
            }
        }
    }
    layer_trace(FC_DIR, "ZELKFlashCacheConfSearch %d %s = %d", pSearch->kind,
                fc_text(pSearch->kind == FLASHCACHE_SEARCH_REFERENCE ? pSearch->szReference
                                                                     : pSearch->szKey),
                rc);
    return rc;
}

/* Deleting a key that no record has is not an error: the list is written back and the result stays
   0. ZELKFlashCacheDelete is stricter. */
int ZELKFlashCacheConfigDelete(const FLASHCACHE_SEARCH *pSearch)
{
    int rc = 0;
    /* Columns of the configs file, counted from 0: 4 is the reference, 2 the RAID UUID. */
    const int field = pSearch->kind == FLASHCACHE_SEARCH_REFERENCE ? 4 : 2;
    const char *key =
        pSearch->kind == FLASHCACHE_SEARCH_REFERENCE ? pSearch->szReference : pSearch->szKey;
    if (!layer_forced(FC_DIR, "ZELKFlashCacheConfigDelete", &rc)) {
        char *configs = layer_read(FC_DIR, "configs");
        char *kept = layer_without(configs, field, fc_text(key), NULL);
        if (layer_write(FC_DIR, "configs", kept) != 0)
            rc = -1;
        free(kept);
        free(configs);
    }
    layer_trace(FC_DIR, "ZELKFlashCacheConfigDelete %d %s = %d", pSearch->kind, fc_text(key), rc);
    return rc;
}

/* Looks a cache up by its device path; the kind is only traced. Returns 1 and a new record that
   the caller frees with ZELKFlashCacheStatFree, or 0 and null when no line matches or the key is
   null. */
int ZELKFlashCacheStatGet(const FLASHCACHE_SEARCH *pSearch, FLASHCACHE_STAT **ppStat)
{
    int rc = 0;
    *ppStat = NULL;
    if (!layer_forced(FC_DIR, "ZELKFlashCacheStatGet", &rc)) {
        char *caches = layer_read(FC_DIR, "caches");
        for (const char *line = caches; *line != '\0' && rc == 0;) {
            char dev[512];
            layer_field(line, 0, dev, sizeof dev);
            if (pSearch->szKey != NULL && strcmp(dev, pSearch->szKey) == 0) {
                char ssd[512];
                layer_field(line, 1, ssd, sizeof ssd);
                FLASHCACHE_STAT *stat = calloc(1, sizeof *stat);
                stat->szSSDSpacePath = strdup(ssd);
                stat->szCacheDevPath = strdup(dev);
                *ppStat = stat;
                rc = 1;
            }
            const char *end = strchr(line, '\n');
            line = end != NULL ? end + 1 : line + strlen(line);
        }
        free(caches);
    }
    layer_trace(FC_DIR, "ZELKFlashCacheStatGet %d %s = %d", pSearch->kind, fc_text(pSearch->szKey),
                rc);
    return rc;
}

/* Takes the address of the caller's pointer to null it, so calling again frees nothing. */
void ZELKFlashCacheStatFree(FLASHCACHE_STAT **ppStat)
{
    if (ppStat != NULL && *ppStat != NULL) {
        free((*ppStat)->szSSDSpacePath);
        free((*ppStat)->szCacheDevPath);
        free(*ppStat);
        *ppStat = NULL;
    }
    layer_trace(FC_DIR, "ZELKFlashCacheStatFree");
}

/* Removes the cache's line but leaves configs alone; that record goes through
   ZELKFlashCacheConfigDelete. pStat only shows in the trace as given or null. */
int ZELKFlashCacheDelete(const char *szCacheDev, const FLASHCACHE_STAT *pStat)
{
    int rc = 0;
    if (!layer_forced(FC_DIR, "ZELKFlashCacheDelete", &rc)) {
        char *caches = layer_read(FC_DIR, "caches");
        int removed = 0;
        char *kept = layer_without(caches, 0, fc_text(szCacheDev), &removed);
        /* An unknown device fails with -1 before the file is written. */
        if (removed == 0 || layer_write(FC_DIR, "caches", kept) != 0)
            rc = -1;
        free(kept);
        free(caches);
    }
    layer_trace(FC_DIR, "ZELKFlashCacheDelete %s %s = %d", fc_text(szCacheDev),
                pStat != NULL ? "stat" : "(null)", rc);
    return rc;
}

/* String hash: a string-to-string map held in one growable block owned by the
 * caller (header, buckets of {key, value} pointers, then the string area).
 * Open addressing with linear probing; removed entries stay as markers. */
#ifndef YLIB_HASH_H
#define YLIB_HASH_H

#include "ylib_list.h"

#ifdef __cplusplus
extern "C" {
#endif

#define YLIB_SZHASH_DEFAULT_BUCKETS 31
#define YLIB_SZHASH_MIN_STRAREA     512

typedef struct _tag_YLIBSZHASH_BUCKET {
    char *key;    /* NULL when empty or removed */
    char *value;  /* NULL when empty; set when used or removed */
} YLIBSZHASH_BUCKET;

typedef struct _tag_YLIBSZHASH {
    int cbStrArea;      /* size of the string area in bytes */
    int cbFree;         /* bytes of the string area not yet used */
    int nBucket;        /* number of buckets */
    int nItem;          /* number of keys stored */
    char *pNextFree;    /* next free byte of the string area */
    YLIBSZHASH_BUCKET bucket[]; /* nBucket buckets, then the string area */
} YLIBSZHASH, *PYLIBSZHASH;

/* Size of the header in front of the buckets. */
#define YLIB_SZHASH_HEADER_SIZE ((int)(4 * sizeof(int) + sizeof(char *)))

PYLIBSZHASH YLIBCSzHashAlloc(int cbStrArea);
PYLIBSZHASH YLIBCSzHashAllocEx(int nBucket, int cbStrArea);
void YLIBCSzHashFree(PYLIBSZHASH pHash);
/* The key's bucket index; -1 (the caller's hash is then unchanged). */
int YLIBCSzHashSetValue(PYLIBSZHASH *ppHash, const char *szKey, const char *szValue);
/* The value inside the block; NULL when absent. */
const char *YLIBCSzHashGetValue(const YLIBSZHASH *pHash, const char *szKey);
/* The removed value (still inside the block); NULL when absent. */
const char *YLIBCSzHashRemoveKey(PYLIBSZHASH pHash, const char *szKey);
void YLIBCSzHashClear(PYLIBSZHASH pHash);
/* Number of keys; pushes them in bucket order when ppList is given; -1. */
int YLIBCSzHashEnumKey(const YLIBSZHASH *pHash, PYLIBSZLIST *ppList);

#ifdef __cplusplus
}
#endif

#endif

/* String list: an ordered list of strings held in one growable block owned by
 * the caller. The header is followed by the item pointers (growing upwards);
 * the strings are copied from the end of the block downwards. */
#ifndef YLIB_LIST_H
#define YLIB_LIST_H

#ifdef __cplusplus
extern "C" {
#endif

/* Sort modes. */
#define YLIB_SZLIST_UNSORTED  0
#define YLIB_SZLIST_SORT_CMP  1   /* byte order (strcmp) */
#define YLIB_SZLIST_SORT_CASE 16  /* case-insensitive UTF-8 (YLIBCUnicodeUTF8StrCaseCmp) */

/* YLIBCSzListOr flag: build a new list and leave list A alone. */
#define YLIB_SZLIST_OR_NEW    0x1000

/* Smallest block a list is given. */
#define YLIB_SZLIST_MIN_ALLOC 512

typedef struct _tag_YLIBSZLIST {
    int cbAlloc;    /* size of the whole block in bytes */
    int nItem;      /* number of items */
    int cbFree;     /* bytes free between the item pointers and the string area */
    int sortMode;   /* YLIB_SZLIST_UNSORTED, _SORT_CMP or _SORT_CASE */
    char *pLowest;  /* lowest byte of the string area (one past the block when empty) */
    char *pEmpty;   /* last byte of the block, always NUL: what gap items point to */
    char *item[];   /* nItem string pointers */
} YLIBSZLIST, *PYLIBSZLIST;

/* Size of the header in front of the item pointers. */
#define YLIB_SZLIST_HEADER_SIZE ((int)(4 * sizeof(int) + 2 * sizeof(char *)))

/* Failure: -1 (or NULL) with the error state set; a NULL list, list address
 * or string, or a negative index, sets 0x0D00. Operations that may enlarge the
 * block take the address of the caller's pointer and store the new block
 * there; on failure the caller's list is still valid. */
PYLIBSZLIST YLIBCSzListAlloc(int cbSize);
void YLIBCSzListFree(PYLIBSZLIST pList);
int YLIBCSzListPush(PYLIBSZLIST *ppList, const char *szItem);
int YLIBCSzListPushFront(PYLIBSZLIST *ppList, const char *szItem);
int YLIBCSzListInsert(PYLIBSZLIST *ppList, int idx, const char *szItem);
const char *YLIBCSzListGet(const YLIBSZLIST *pList, int idx);
int YLIBCSzListFind(const YLIBSZLIST *pList, const char *szItem);
int YLIBCSzListCaseFind(const YLIBSZLIST *pList, const char *szItem);
const char *YLIBCSzListRemove(PYLIBSZLIST pList, int idx);
const char *YLIBCSzListRemoveFirst(PYLIBSZLIST pList);
const char *YLIBCSzListRemoveLast(PYLIBSZLIST pList);
void YLIBCSzListClear(PYLIBSZLIST pList);
int YLIBCSzListSet(PYLIBSZLIST *ppList, int idx, const char *szItem);
void YLIBCSzListSort(PYLIBSZLIST pList, int sortMode);
PYLIBSZLIST YLIBCSzListOr(PYLIBSZLIST *ppListA, const YLIBSZLIST *pListB, int flag);
/* A new block of twice the size holding the same items; the old block is
 * released on success and kept on failure. */
PYLIBSZLIST YLIBCSzListExpand(PYLIBSZLIST pList);

#ifdef __cplusplus
}
#endif

#endif

/* Key/value database files: B-tree files of Berkeley DB 1.85 with every
 * value scrambled, meta records whose keys begin with "#", a cursor with five
 * moves, and string lists stored as records. */
#ifndef YLIB_BDB_H
#define YLIB_BDB_H

#include <stddef.h>
#include <time.h>

#include "ylib_list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The move the next YLIBCBdbCursorGet makes. */
typedef enum _tag_YLIBBDBCURSOR {
    YLIB_BDB_CURSOR_KEY = 1,   /* at the given key, or the first key after it */
    YLIB_BDB_CURSOR_FIRST = 2,
    YLIB_BDB_CURSOR_LAST = 3,
    YLIB_BDB_CURSOR_NEXT = 4,
    YLIB_BDB_CURSOR_PREV = 5
} YLIBBDBCURSOR;

struct db185;

/* An open database; made by YLIBCBdbOpen, released by YLIBCBdbClose. */
typedef struct _tag_YLIBBDB {
    struct db185 *db; /* the open B-tree */
    int cursorType;   /* YLIBBDBCURSOR; YLIB_BDB_CURSOR_NEXT after open */
} YLIBBDB, *PYLIBBDB;

/* Meta records (keys and their byte counts). */
#define YLIB_BDB_KEY_SYNC_TIME       "#ZELK@SYNC@TIME"     /* 15 bytes, no zero */
#define YLIB_BDB_KEY_SYNC_TIME_LEN   15
#define YLIB_BDB_KEY_FILE_SYNC_TIME  "#ZELK@SYNC@TIME@%s"  /* path, with the zero */
#define YLIB_BDB_KEY_FILE_SYNC_MAX   256
#define YLIB_BDB_KEY_DEPRECATED      "#ZELK@DEPRECATED"    /* 17 bytes, with the zero */
#define YLIB_BDB_KEY_DEPRECATED_LEN  17

/* Settings of "/etc.defaults/zelkinfo.conf" that replace the word and the
 * salt from which the value scrambler's key is derived (absent: the built-in
 * ones). Every program that shares database files must use the same ones. */
#define YLIB_BDB_SCRAMBLE_WORD_KEY "dbscramble_word"
#define YLIB_BDB_SCRAMBLE_SALT_KEY "dbscramble_salt"

/* Opens (flags of open(2): O_RDONLY or O_RDWR, with O_CREAT, O_EXCL, O_TRUNC
 * or O_NONBLOCK) a B-tree; blDup 1 lets a key hold several values. A new
 * file is made 0644; an existing one keeps its mode, less any write bits for
 * group and others. A symbolic link or anything but a regular file is
 * refused. NULL on failure: 0x0D00, 0x0200, 0x0700 missing, 0x0300 access,
 * 0xB100 not a B-tree of this format (the file is removed so that it can be
 * rebuilt), 0x2900, 0x0900. */
PYLIBBDB YLIBCBdbOpen(const char *szFile, int flags, int blDup);

/* Closes and releases the handle; the close is where the tree is written.
 * 0; -1 for NULL (0x0D00) or when the close failed (0x6C00, 0xA700, 0x2900,
 * 0x8400, 0x0B00); the handle is released in every case. */
int YLIBCBdbClose(PYLIBBDB pDb);

/* Copies the unscrambled value into *ppData (a heap buffer of the caller,
 * NULL with size 0 for none, enlarged as needed); *pcbData becomes its
 * length. 0; -1 (0x2000 absent, 0x0D00, 0x6C00, 0xA700, 0xB200, 0x0200). */
int YLIBCBdbGet(PYLIBBDB pDb, const void *pKey, size_t cbKey, void **ppData, size_t *pcbData);

/* Stores the value scrambled; a "#" key is deleted first so that a meta
 * record is never doubled. 0; -1. */
int YLIBCBdbSet(PYLIBBDB pDb, const void *pKey, size_t cbKey, const void *pData, size_t cbData);

/* Removes every value of the key. 0; -1 (0x2000 absent). */
int YLIBCBdbDelete(PYLIBBDB pDb, const void *pKey, size_t cbKey);

/* Removes the one value of a duplicate key that equals pData (other values
 * of the key stay). Moves the handle's B-tree cursor. 0; -1 (0x2000 when
 * no value of the key equals it). */
int YLIBCBdbDeleteValue(PYLIBBDB pDb, const void *pKey, size_t cbKey, const void *pData,
                        size_t cbData);

/* 0; -1 (0x0D00 for a NULL handle or a move outside 1-5). */
int YLIBCBdbCursorSetType(PYLIBBDB pDb, int type);

/* Reads one record with the handle's move (YLIB_BDB_CURSOR_KEY searches for
 * the key in *ppKey, *pcbKey); with blSkipMeta 1 "#" records are passed
 * over (the move then goes on as next, or as previous after last). Key and
 * value are copied into the caller's buffers as YLIBCBdbGet does. 0; -1
 * (0xB500 at the end). */
int YLIBCBdbCursorGet(PYLIBBDB pDb, int blSkipMeta, void **ppKey, size_t *pcbKey, void **ppData,
                      size_t *pcbData);

/* Releases a buffer of YLIBCBdbGet or YLIBCBdbCursorGet; NULL is allowed. */
void YLIBCBdbFree(void *pData);

/* "#ZELK@SYNC@TIME": the time the database was built for. 0; -1. */
int YLIBCBdbConfSyncTimeSet(PYLIBBDB pDb, time_t t);
/* Its stored bytes into *ppData (NULL or a buffer of ours, which is
 * replaced; the caller frees the result with YLIBCBdbFree). 0; -1. */
int YLIBCBdbConfSyncTimeGet(PYLIBBDB pDb, void **ppData);
/* 1 when the stored sync time differs from t, 0 when equal, -1 when it
 * cannot be read. */
int YLIBCBdbIsNeedToRebuild(PYLIBBDB pDb, time_t t);

/* "#ZELK@SYNC@TIME@<path>": the file's modification time at the last
 * synchronisation. 0; -1 (0x0D00, 0x0100 path over 239 characters, 0x2700
 * stat failed). */
int YLIBCBdbFileSyncTimeSet(PYLIBBDB pDb, const char *szFileName);
/* 0 with the time stored; -1 (0x0A00 when the record is not 4 bytes). */
int YLIBCBdbFileSyncTimeGet(PYLIBBDB pDb, const char *szFileName, time_t *ptimeSync);
/* 1 when the file's modification time is more than tolerance seconds away
 * from the stored one (or none is stored), 0 when not, -1 for bad arguments
 * or a file that cannot be examined (0x2700). */
int YLIBCBdbFileIsChanged(PYLIBBDB pDb, const char *szFileName, int tolerance);

/* "#ZELK@DEPRECATED": 0 while current, 1 once replaced. 0; -1. */
int YLIBCBdbDeprecatedSet(PYLIBBDB pDb, int value);
/* The stored value; -1 when absent or unreadable. */
int YLIBCBdbDeprecatedGet(PYLIBBDB pDb);

/* String lists stored as records. The key is "#" (with blPrefix, always for
 * the forms without 1) and the name upper-cased as UTF-8; the value is the
 * list's stored form. */
PYLIBSZLIST YLIBCListDBGet(PYLIBBDB pDb, const char *szName);
PYLIBSZLIST YLIBCListDBGet1(PYLIBBDB pDb, const char *szName, int blPrefix);
/* 0; -1. */
int YLIBCListDBSet(PYLIBBDB pDb, const char *szName, const YLIBSZLIST *pList);
int YLIBCListDBSet1(PYLIBBDB pDb, const char *szName, const YLIBSZLIST *pList, int blPrefix);
/* Stored form: cbSize bytes of the list with its pointers turned into
 * offsets from the block's start, in a new block; NULL (0x0D00, 0x0200). */
void *YLIBCListDBPack(const YLIBSZLIST *pList, size_t cbSize);
/* A new list from a stored form; NULL (0x0D00 also for a stored form whose
 * offsets leave the block, 0x0200). */
PYLIBSZLIST YLIBCListDBUnpack(const void *pData, size_t cbData);

#ifdef __cplusplus
}
#endif

#endif

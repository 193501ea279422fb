/* Index requests: the media indexer run for one path, the personal photo and
 * music folders of the users' homes, the feature switches of both indexers,
 * and the file-index daemon's per-share queue, database and notice. */
#ifndef ZELK_INDEX_H
#define ZELK_INDEX_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Media index ---- */

/* The media indexer and its modes: 1 "-a", 2 "-D", 3 "-A", 8 "-O", 9 "-o". */
#define ZELK_INDEX_PROGRAM "/usr/zelk/bin/zelkindex"
/* The package settings behind the personal photo and music folders. */
#define ZELK_INDEX_PHOTO_SETTINGS "/var/packages/PhotoDeck/etc/settings.conf"
#define ZELK_INDEX_AUDIO_SETTINGS "/var/packages/AudioDeck/etc/audio.conf"
/* Paths below it are homes reached through the service link. */
#define ZELK_INDEX_SERVICE_HOMES "/var/services/homes/"

/* Runs the indexer for the path with the mode and waits for it, when media
 * indexing is supported and (modes other than 8 and 9) the path belongs to
 * the media index. 0 when the indexer ran (whatever its status), -1 when
 * nothing was run: an unknown mode is logged and runs nothing. */
int ZELKIndexAdd(const char *szPath, int mode);
/* The absolute path to hand the indexer: a relative path is put below the
 * current folder (a leading "./" dropped) in the buffer; one below
 * "/var/services/homes/" is resolved into the buffer when it can be. The
 * buffer, or szPath itself when it was absolute and needed nothing; NULL for
 * bad arguments (0x0D00) or a path that does not fit (0x0100). */
const char *ZELKIndexMediaPathGet(const char *szPath, char *szBuf, int cbBuf);
/* 1 when the path belongs to the media index, else 0; *pblRecycle (when
 * given) tells whether it lies in a recycle bin. */
int BlZELKIndexMediaIndexable(const char *szPath, int *pblRecycle);
/* 1 when any of the photo, media, video and personal photo services is on. */
int BlZELKIndexMediaSupported(void);
/* 1 when the path lies in the folder szFolder of a user's folder in the
 * "homes" share, else 0; the user folder's name is copied into szUser when
 * it is given with a positive size (0 with 0x0100 when it does not fit). */
int BlZELKIndexIsPersonalFolder(const char *szPath, const char *szFolder, char *szUser,
                                int cbUser);
/* 1 when the path begins "/volume" and its second component is "homes"
 * (ignoring case), else 0. */
int BlZELKIndexIsHomesPath(const char *szPath);
/* Reads the five feature switches of "/etc.defaults/zelkinfo.conf" now; they
 * are otherwise read the first time they are needed and kept. */
void ZELKIndexSupportLoad(void);

/* ---- File index ---- */

/* Request operations of ZELKFIndexAdd; 7, 0 and above 8 write nothing. */
#define ZELK_FINDEX_ADD         1 /* "a:" */
#define ZELK_FINDEX_DEL         2 /* "d:" */
#define ZELK_FINDEX_ADD_DIR     3 /* "A:" */
#define ZELK_FINDEX_RENAME      4 /* "N:" old and new */
#define ZELK_FINDEX_UPDATE      5 /* "U:" */
#define ZELK_FINDEX_DEL_DIR     6 /* "D:" */
#define ZELK_FINDEX_REINDEX     8 /* "R:" the whole share */

/* Notice operations. */
#define ZELK_FINDEX_NOTIFY_START 0
#define ZELK_FINDEX_NOTIFY_STOP  1

/* Side files of a share's folder, and the daemon's ends. */
#define ZELK_FINDEX_QUEUE_NAME "ZELK@file_index_queue"
#define ZELK_FINDEX_DB_NAME    "ZELK@.fileindexdb"
#define ZELK_FINDEX_SOCKET     "/tmp/fileindexd.sck"
#define ZELK_FINDEX_SQLITE     "/usr/zelk/bin/sqlite3"
#define ZELK_FINDEX_SQL        "/usr/zelk/etc.defaults/fileindex.sql"
/* Bytes of the notice; the share name's room in it. */
#define ZELK_FINDEX_NOTICE_SIZE 500
#define ZELK_FINDEX_NOTICE_NAME_MAX 492
/* Free bytes a share's volume needs for indexing. */
#define ZELK_FINDEX_MIN_FREE 0xA00000ULL

/* The share's file-index flag is off; the share's volume is not known. */
#define ZELK_ERR_FINDEX_OFF  0xD200
#define ZELK_ERR_FINDEX_VOL  0x8300

/* Queues one request for a file or folder (szOtherPath: the new path of a
 * rename). 0 when the line was written; -1 (0xD100 not supported, 0x0D00 bad
 * or unindexable path, a recycle bin, CR or LF in a path; 0xD200 flag off). */
int ZELKFIndexAdd(const char *szPath, const char *szOtherPath, int op);
/* The queue and database paths of a share; the length of the path, or -1. */
int ZELKShareFIndexQueuePathGet(const char *szName, char *szOutQuenePath, int cbOutLen);
int ZELKShareFIndexDBPathGet(const char *szName, char *szOutDBPath, int cbOutLen);
/* 1 when the share's volume has at least 10 MiB free, 0 when not, -1. */
int ZELKFIndexIsSpaceEnough(const char *szSharePath);
/* Sends the daemon the notice for the share (0 start, 1 stop). 0; -1
 * (0xD100, 0x0D00, 0x0900 no daemon, 0x0B00, 0x0A00, or a negative status). */
int ZELKFIndexNotify(const char *szName, int op);
/* Switches the share's index on (op 1: database made, full re-index
 * queued, start notice) or off (stop notice, database and queue removed).
 * 0; -1. */
int ZELKShareFIndexSet(int op, const char *szName);

#ifdef __cplusplus
}
#endif

#endif

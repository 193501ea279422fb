/* Copying and moving files and folder trees between shared folders and
 * volumes, with permissions, owner, times, creation time, DOS attributes,
 * ACL and side data, with progress, cancel, error and name-conflict
 * callbacks, and with the rules of FAT destinations. */
#ifndef ZELK_FILE_COPY_H
#define ZELK_FILE_COPY_H

/* The library is built with 64-bit file offsets (_FILE_OFFSET_BITS=64, a
 * public requirement of its build targets): a caller without them would
 * pass a smaller off_t and struct stat than the library reads and fills. */
#if !defined(_FILE_OFFSET_BITS) || _FILE_OFFSET_BITS != 64
#error "zelk_file_copy.h needs 64-bit file offsets: build with -D_FILE_OFFSET_BITS=64"
#endif

#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes of the copy beside the common ones. */
#define ZELK_COPY_ERR_QUOTA      0x2400 /* EDQUOT */
#define ZELK_COPY_ERR_SHORT      0x3B00 /* a block was written short */
#define ZELK_COPY_ERR_IS_DIR     0xA200 /* the destination is a folder */
#define ZELK_COPY_ERR_TOO_LARGE  0xA400 /* over 0xFFFFFFFF bytes for FAT */
#define ZELK_COPY_ERR_CANCELLED  0xA600
#define ZELK_COPY_ERR_NAME_LONG  0xC300

/* Blocks of the data copy; sources above this need that much room first. */
#define ZELK_COPY_BLOCK        1048576
#define ZELK_COPY_CHECK_ROOM   0x8000000LL
#define ZELK_COPY_FAT_MAX      0xFFFFFFFFLL
/* Owner of copies made as root without keep owner, when the record has 0. */
#define ZELK_COPY_DEFAULT_UID  1024
#define ZELK_COPY_DEFAULT_GID  100
/* The buffer the name-conflict callback writes into. */
#define ZELK_COPY_NAME_MAX     4096

/* Bytes just copied, bytes copied so far. */
typedef void (*ZELKCOPYPROGRESS)(uint64_t cbBlock, uint64_t cbDone);
/* A file or folder that failed, with its error code. */
typedef void (*ZELKCOPYERROR)(const char *szPath, int err);
/* Nonzero cancels; asked before each block and each folder entry. */
typedef int (*ZELKCOPYCANCEL)(void);
/* The destination exists: 0 with a new path in szOut. */
typedef int (*ZELKCOPYNEWNAME)(const char *szPath, char *szOut, int cbOut);

/* All fields optional; no record means all zero. */
typedef struct _tag_ZELKCOPYOPT {
    int blOverwrite;          /* 0 */
    int blMove;               /* 1 */
    int blStopOnError;        /* 2 */
    int blKeepOwner;          /* 3 */
    int blCopyACL;            /* 4 */
    int blEnforceInherit;     /* 5 */
    int blClearArchiveBit;    /* 6 */
    ZELKCOPYPROGRESS pfnProgress; /* 7 */
    ZELKCOPYERROR pfnError;       /* 8 */
    ZELKCOPYCANCEL pfnCancel;     /* 9 */
    ZELKCOPYNEWNAME pfnNewName;   /* 10 */
    int blEADirAcrossFat;     /* 11: ZELKEACopy's with-side-folder flag */
    uint32_t uid;             /* 12: 0 means 1024 */
    uint32_t gid;             /* 13: 0 means 100 */
    int blNoMediaIndex;       /* 14 */
} ZELKCOPYOPT;

/* 0 copied, moved or skipped; -1. */
int ZELKFileCopy(const char *szSrc, const char *szDst, const ZELKCOPYOPT *pOpt);
/* The tree of szSrc as szDst (created; its parent must exist). 0; -1. */
int ZELKFileCopyDirectory(const char *szSrc, const char *szDst, const ZELKCOPYOPT *pOpt);
int ZELKFileICopy(const char *szSrc, const char *szDst, const ZELKCOPYOPT *pOpt, int dstType,
                  int blFileIndex);
int ZELKFileICopyDirectory(const char *szSrc, const char *szDst, const ZELKCOPYOPT *pOpt,
                           int srcType, int dstType, int blFileIndex);
int ZELKFileCopyFd(int fdIn, int fdOut, int64_t cbCount, ZELKCOPYPROGRESS pfnProgress,
                   ZELKCOPYCANCEL pfnCancel);
/* The count, or -1 at the first failing write. */
ssize_t ZELKFileIWriteAll(int fd, const void *pBuf, size_t cbCount);
/* A descriptor of the regular file at szPath; -1. Never follows a link and
 * never waits on a FIFO. */
int ZELKFileIOpenRegular(const char *szPath, int flags, mode_t mode, struct stat *pStat);
/* "name (N).ext" for N from 1 to 98, the first that is free. 0; -1. */
int ZELKFileCopyNewName(const char *szPath, char *szOut, int cbOut);
/* 1 when the path begins "/volume" and has at least three components. */
int BlZELKIsPathInVolumeShare(const char *szPath);

#ifdef __cplusplus
}
#endif

#endif

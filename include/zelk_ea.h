/* Side data of files on shared volumes: the paths of the side files under
 * "@eaDir" and of the "._" AppleDouble companions, the extended-attribute
 * stream file with its handle and record lock, the conversion between the
 * AppleDouble layouts of resource side files and companions, and the lazy
 * upgrade of the legacy side files of older firmware. */
#ifndef ZELK_EA_H
#define ZELK_EA_H

#include <dirent.h>
#include <stddef.h>
#include <stdint.h>

#include "ylib_list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes of these operations beside the common ones. */
#define ZELK_EA_ERR_REMOVE        0x3900 /* a side file or folder could not be removed */
#define ZELK_EA_ERR_NO_COMPONENT  0x9A00 /* a path without a last component */
#define ZELK_EA_ERR_NAME_TOO_LONG 0xC300 /* a side path would not fit */

/* Suffixes of the system's own side files. */
#define ZELK_EA_SUFFIX_STREAM   "ZelkEAStream"
#define ZELK_EA_SUFFIX_RESOURCE "ZelkResource"
/* The legacy resource fork in the per-file side folder. */
#define ZELK_EA_LEGACY_RESOURCE "ZELK:Resource"

/* Folder of a file's side data, beside the file. */
#define ZELK_EA_DIR_NAME "@eaDir"
/* The ACL tool run on every new "@eaDir" folder. */
#define ZELK_EA_ACL_TOOL "/usr/zelk/bin/zelkacltool"

/* Last components longer than this are shortened in mode-1 side paths. */
#define ZELK_EA_SHORT_NAME_MAX 242
/* Longest attribute name (its length with the NUL fits one byte). */
#define ZELK_EAS_NAME_MAX 254

/* Stream file layout: 120 header bytes, then the entry table. */
#define ZELK_EAS_HEADER_SIZE 120
#define ZELK_EAS_MAGIC       0x00051607u
#define ZELK_EAS_VERSION     0x00020000u
#define ZELK_EAS_ATTR_TAG    0x41545452u /* "ATTR" */

/* Lock modes and types. */
#define ZELK_EAS_LOCK_READ  0
#define ZELK_EAS_LOCK_WRITE 1
#define ZELK_EAS_LOCK_NONE  2

/* Write flags. */
#define ZELK_EAS_REPLACE      1
#define ZELK_EAS_MUST_EXIST   2

/* One descriptor of the AppleDouble header. */
typedef struct _tag_ZELKEASDESC {
    uint32_t id;
    uint32_t offset;
    uint32_t length;
} ZELKEASDESC;

/* The 120-byte header image, field for field as on disk; host integers in
 * memory, big-endian on disk whatever the host. */
typedef struct _tag_ZELKEASHEADER {
    uint32_t magic;
    uint32_t version;
    char filler[16];
    uint16_t numEntries;
    ZELKEASDESC desc[2];
    unsigned char finderInfo[32];
    uint16_t padding;
    uint32_t attrTag;
    uint32_t debugTag;
    uint32_t totalSize;
    uint32_t dataStart;
    uint32_t dataLength;
    unsigned char reserved[12];
    uint16_t flags;
    uint16_t numAttrs;
} ZELKEASHEADER;

typedef struct _tag_ZELKEASENTRY {
    uint32_t offset;
    uint32_t length;
    uint16_t flags;
    uint8_t nameLength; /* counting the NUL */
    char *name;         /* nameLength + 1 bytes, owned by the handle */
} ZELKEASENTRY;

typedef struct _tag_ZELKEASTREAM {
    ZELKEASHEADER header;
    ZELKEASENTRY *entries;
    int fd;        /* the caller's; never closed by the handle */
    int allocated; /* slots in entries; used ones: header.numAttrs */
    int lockMode;  /* ZELK_EAS_LOCK_* */
} ZELKEASTREAM, *PZELKEASTREAM;

/* Stream file. */
PZELKEASTREAM ZELKEASOpen(int fd, int lockMode);
int ZELKEASWrite(PZELKEASTREAM pStream, const char *szName, const void *pValue, size_t cbValue,
                 uint32_t position, int flags);
int ZELKEASClose(PZELKEASTREAM pStream);
int EASLockSet(PZELKEASTREAM pStream, int lockType);
int EASHeaderInit(PZELKEASTREAM pStream);
int EASRead(PZELKEASTREAM pStream);
int EASWriteHeader(PZELKEASTREAM pStream);
int EASAllocEntry(PZELKEASTREAM pStream, int count);
int EASSearch(PZELKEASTREAM pStream, const char *szName);
int EASUpdateEntry(PZELKEASTREAM pStream, int index, void *pBuf, size_t cbBuf, int blRemove);
int EASFlush(PZELKEASTREAM pStream);

/* Side-file paths. */
int EAPath(int mode, const char *szPath, const char *szSuffix, char *szOut, size_t cbOut);
int EADirPath(int flag, const char *szPath, char *szOut, size_t cbOut);
void EAShortenName(char *szPath);
int EAADPath(const char *szPath, char *szOut, int cbOut);
int EAMkdir(int blWithParent, const char *szPath);
int EASetEADirAcl(const char *szPath);
int EAIsHiddenDir(const char *szPath);
int EAIsHiddenDirName(const char *szName);
int EAHiddenDirList(PYLIBSZLIST *ppList);
int BlEAIsADName(const char *szName);
int BlEAIsADFile(const char *szPath);
int BlEAADMainFileExists(const char *szDir, const char *szName);
int EACheckADFile(const char *szPath);
int ZELKStrReplaceFatReservedChar(const char *szPath, char *szOut, int cbOut);

/* AppleDouble conversion. Modes: */
#define ZELK_EA_AD_TO_COMPANION 0 /* native resource side file to "._" companion */
#define ZELK_EA_AD_TO_NATIVE    1 /* "._" companion to native resource side file */
#define ZELK_EA_AD_COPY         2
#define ZELK_EA_AD_COPY_CHECKED 3 /* plain copy, destination name checked */
int EACopyAdouble(const char *szSrc, const char *szDst, int mode);
int EACopyAdoubleV2(const char *szSrc, const char *szDst, int mode);
int EACopyAdoubleV1(const char *szSrc, const char *szDst, int mode);
/* Layouts for EAADWriteEntries. */
#define ZELK_EA_AD_LAYOUT_TWO_ENTRY 0
#define ZELK_EA_AD_LAYOUT_V1        1
int EAADWriteEntries(int fdDst, const ZELKEASDESC *pSrcDesc, int cSrcDesc,
                     uint32_t *pForkLength, int layout);

/* Legacy upgrade: 0 converted, 1 already current, 2 nothing to convert,
 * -1 failure. */
int EAUpgrade(const char *szPath, const char *szSuffix);
int EAUpgradeEAStream(const char *szPath);
int EAUpgradeResource(const char *szPath);
int EAUpgradeNamed(const char *szPath, const char *szName);
int EAUpgradeFinderFlags(const char *szPath, const char *szResource);
const char *EAReadDirName(DIR *pDir);

/* Side data following copies, moves, renames and removals. */

/* Which index hears of a rename or removal; no record means both. */
typedef struct _tag_ZELKEAINDEXOPT {
    int32_t blFileIndex;  /* 1: the file-index request */
    int32_t blMediaIndex; /* 1: the media-index notice */
} ZELKEAINDEXOPT;

/* Media-index operations of EAMediaIndexNotify and the indexer's options. */
#define ZELK_EA_MEDIA_ADD      1 /* "-a" */
#define ZELK_EA_MEDIA_DEL      2 /* "-d" */
#define ZELK_EA_MEDIA_ADD_DIR  3 /* "-A" */
#define ZELK_EA_MEDIA_RENAME   4 /* "-N" new old */
#define ZELK_EA_MEDIA_DEL_DIR  7 /* "-D" */

/* Side data of s follows to d (move: and leaves s). Types -1 are found
 * out. 0; -1. */
int ZELKEACopy(const char *szSrc, const char *szDst, int blMove, int blWithEADir, int srcType,
               int dstType, int blFileIndex, int blMediaIndex);
/* Side data follows a rename already made. 0; -1 or the negative sum of the
 * three side renames on a native volume. */
int ZELKEARename(const char *szOld, const char *szNew, int type, const ZELKEAINDEXOPT *pOpt);
/* Side data of a removed path goes. 0; -1. */
int ZELKEARemove(const char *szPath, int type, const ZELKEAINDEXOPT *pOpt);
/* ZELKEARemove that leaves the resource side file. */
int ZELKEARemoveKeepResource(const char *szPath, int type);
/* Removes the "@eaDir" folder holding szPath when nothing but a ".cover"
 * file is left in it: 0 removed, -1 otherwise. */
int EARemoveEADir(const char *szPath);
/* fcntl 16 on the file: the kernel's result; -1 when it cannot be opened. */
int EASetArchiveBit(const char *szPath);
/* Runs the media indexer detached for the path (op 4: and the old path). */
void EAMediaIndexNotify(const char *szPath, const char *szOldPath, int op);
/* The side folder of the file (mode 0: a fresh, empty per-file side folder;
 * mode 1: the side-file folder) exists, its path in szOut. 0; -1. */
int EADirPrepare(int mode, const char *szPath, char *szOut, int cbOut);
/* After a move to an AppleDouble volume: the stream side file goes, and the
 * per-file side folder when blRemoveEADir is set. */
void EARemoveMovedStream(const char *szPath, int blRemoveEADir);
/* Mode 0: the per-file side folder goes; mode 1: the stream (and resource)
 * side files. 0; -1. */
int EARemoveSide(int mode, const char *szPath);
/* Mode 0: the per-file side folder follows a rename; mode 1: the side file
 * of the suffix. 0; -1. */
int EARenameSide(int mode, const char *szOld, const char *szNew, const char *szSuffix);

#ifdef __cplusplus
}
#endif

#endif

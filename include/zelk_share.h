/* Shared folders: the record of one shared folder, the share database that
 * indexes the Samba configuration, and the read operations on them. */
#ifndef ZELK_SHARE_H
#define ZELK_SHARE_H

#include <stdint.h>

#include "ylib_bdb.h"
#include "ylib_list.h"
#include "ylib_mresult.h"
#include "zelk_file_copy.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bits of a shared folder's flags word. */
typedef uint32_t ZELKSHARE_FLAGS;
#define ZELKSHARE_FLAG_ENC_MASK      0x003u /* 0 plain, 2 encrypted and mounted, 3 encrypted and locked */
#define ZELKSHARE_FLAG_ENC_MOUNTED   0x002u
#define ZELKSHARE_FLAG_ENC_LOCKED    0x003u
#define ZELKSHARE_FLAG_AUTODECRYPT   0x004u
#define ZELKSHARE_FLAG_FORBIDDEN     0x008u
#define ZELKSHARE_FLAG_SERVICE       0x010u
#define ZELKSHARE_FLAG_MEDIAINDEX    0x020u
#define ZELKSHARE_FLAG_FILEINDEX     0x040u
#define ZELKSHARE_FLAG_ACL           0x080u
#define ZELKSHARE_FLAG_RECYCLE       0x100u
#define ZELKSHARE_FLAG_RECYCLE_ADMIN 0x200u
#define ZELKSHARE_FLAG_HIDE_UNREAD   0x400u

/* Access of the group "users" (fType). */
#define ZELKSHARE_FTYPE_RO   1
#define ZELKSHARE_FTYPE_RW   2
#define ZELKSHARE_FTYPE_NONE 4

/* Not-found code of the share look-ups; a name already present. */
#define ZELK_ERR_SHARE_NOT_FOUND 0x1400
#define ZELK_ERR_SHARE_EXISTS    0x1300

/* One shared folder: a single heap block, header then packed strings. The
 * string fields point inside the block (an absent one at its last byte, a
 * NUL); lists are names separated by ",", a group written "@" and its name. */
typedef struct _tag_ZELKSHARE {
    char *szName;          /* as the user spelled it */
    char *szComment;
    char *szPath;          /* absolute, such as /volume1/music */
    char *szDenyList;
    char *szWriteList;
    char *szReadList;
    int fType;             /* ZELKSHARE_FTYPE_* */
    int browseable;        /* 1 shown in browse lists */
    int ftpDisable;        /* 0x1 no listing, 0x2 no modification, 0x4 no download */
    ZELKSHARE_FLAGS flags;
    int cbAlloc;           /* bytes of the whole block */
    int cbLen;             /* bytes used by header and strings */
    int lenEncKey;         /* key length of an encrypted share: 16 or 32 */
} ZELKSHARE, *PZELKSHARE;

/* Codes of the record and share-value checks. */
#define ZELK_ERR_SHARE_BAD_NAME    0x1200
#define ZELK_ERR_SHARE_PATH_NOT_ABS 0x9A00
#define ZELK_ERR_SHARE_BAD_FTYPE   0xB600
#define ZELK_ERR_SHARE_NOT_ON_VOLUME 0xBE00

/* A share name: 1 to 32 UTF-8 characters; the upper-cased database key with
 * its NUL fits in 492 bytes. */
#define ZELK_SHARE_NAME_MAX_CHARS 32
#define ZELK_SHARE_KEY_MAX 492

/* The low nibble of the flags: the share's status for the plug-ins. */
#define ZELKSHARE_FLAG_STATUS_MASK 0x00Fu

/* Kinds of ZELKShareNameTypeGet (a bit set). */
#define ZELK_SHARE_NAME_ORDINARY 0x00
#define ZELK_SHARE_NAME_SERVICE  0x01
#define ZELK_SHARE_NAME_RESERVED 0x02
#define ZELK_SHARE_NAME_USB      0x08
#define ZELK_SHARE_NAME_SATA     0x10

/* A new record built from a template of the same layout (its strings may
 * point anywhere; cbAlloc and cbLen are ignored). NULL with 0x0D00 (missing
 * template, name or path, or a negative fType, browseable or ftpDisable),
 * 0x1200 (bad name), 0x9A00 (path not absolute) or 0x0200. */
PZELKSHARE ZELKShareAlloc(const ZELKSHARE *pTemplate);
/* 1 when the name is a valid share name, else 0; never sets the error state. */
int BlYLIBIsShareName(const char *szName);
/* The flags implied by a name: ZELKSHARE_FLAG_SERVICE for the share of a
 * supported service, ZELKSHARE_FLAG_MEDIAINDEX for "photo", "video", "music"
 * and "homes" (ignoring case). */
ZELKSHARE_FLAGS ShareKindFlagsGet(const char *szName);
/* The kind of a name (ZELK_SHARE_NAME_* bits); -1 for NULL. */
int ZELKShareNameTypeGet(const char *szName);
/* 1 when the share's access rules live in the share map of external disks
 * (a USB or SATA name, or a board whose BIOS reports the share map), else 0;
 * the name's kind is stored through pKind when given. 0 for NULL. */
int BlShareNameUsesMap(const char *szName, int *pKind);
/* The status word for the plug-ins: "normal", "encrypt" (encrypted and
 * locked), "decrypt" (encrypted and mounted) or "other". 0; -1 with 0x0D00
 * (no buffer) or 0x0100 (buffer too small). */
int ShareStatusStrGet(ZELKSHARE_FLAGS flags, char *szStatus, int cbStatus);
/* 1 when the low nibble of the flags is 0, else 0. */
int BlShareStatusNormal(ZELKSHARE_FLAGS flags);
/* 1 when the low nibble of the flags is exactly 3 (encrypted and locked). */
int BlShareStatusLocked(ZELKSHARE_FLAGS flags);
/* The volume of a share path (/volume1/music gives /volume1). 0; -1 with
 * 0x0D00, 0xBE00 (not below "/volume") or 0x0100 (buffer too small). */
int ZELKShareVolPathGet(const char *szSharePath, char *szVolPath, int sizeVolPath);
/* The name of a section line: the text after the first "[" (the whole line
 * without one), ended at the last "]" when there is one. 0; -1 with 0x0D00
 * or 0x0100 (the name does not fit). */
int ZELKShareParseSectionName(const char *szLine, char *szName, int cbName);
/* Rewrites a comma-separated list in place without repeated or empty items
 * (case-sensitive), in the enumeration order of a string hash. 1 after
 * rewriting; 0 for an empty list; -1 with 0x0D00 (NULL) or 0x0200. */
int RemoveSameUsers(char *szUserList);
/* 1 for the reserved sections "global", "home" and "printers" (ignoring
 * case), 0 for a share section; -1 with 0x0D00 for NULL. */
int ShareSectionTypeGet(const char *szName);
/* The "guest ok" and "writeable" values of an access type, its bits tested
 * in the order 4, 2, 1. 0; -1 with 0x0D00 (type 0 or less, no buffer, a size
 * below 4) or 0xB600 (none of the three bits). */
int ShareFTypeSetToConf(int fType, char *szGuestOk, char *szWriteable, int cbGuestOk,
                        int cbWriteable);
/* The access type of a "guest ok" and "writeable" pair: 2, 1 or 4; -1 with
 * 0x0D00 (NULL) or 0x8000 (another pair). */
int ShareFTypeGetFromConf(const char *szGuestOk, const char *szWriteable);

/* The open share database; the key/value handle comes first. */
typedef struct _tag_ZELKSHAREDB {
    PYLIBBDB pBdb;
} ZELKSHAREDB, *PZELKSHAREDB;

/* The share database and the list record of the Samba global section
 * ("global": after its first item, "key=value" texts). */
#define ZELK_SHARE_DB_PATH "/tmp/.db.zelkshare.2668"
#define ZELK_SHARE_DB_GLOBAL_KEY "global"
#define ZELK_SMB_CONF "/usr/zelk/etc/smb.conf"
#define ZELK_SHARE_MAP_FILE "/usr/zelk/etc/share_right.map"

/* Kinds of ZELKShareEnum. */
#define ZELK_SHARE_KIND_LOCAL      0x001
#define ZELK_SHARE_KIND_USB        0x002
#define ZELK_SHARE_KIND_SATA       0x004
#define ZELK_SHARE_KIND_ENC_LOCKED 0x100
#define ZELK_SHARE_KIND_ENC_MOUNTED 0x200

/* Opens the share database, building it from the Samba configuration when
 * missing and rebuilding it when out of date; its cursor starts at the first
 * record. NULL on failure. */
PZELKSHAREDB ZELKShareDBOpen(void);
/* Closes and frees the handle. 0; -1 when the close failed (the database
 * writes its tree there) or with 0x0D00 for NULL. */
int ZELKShareDBClose(PZELKSHAREDB pDb);
/* The next shared folder (meta records skipped) unpacked into the caller's
 * block, which it grows as needed. 0; -1 at the end (0xB500) or on failure. */
int ZELKShareDBCursorGet(PZELKSHAREDB pDb, PZELKSHARE *ppShare);
/* Stores the record under its upper-cased name; with an old name the old
 * record goes first, without one an existing name fails with 0x1300. The
 * string fields may point anywhere; cbAlloc, cbLen and lenEncKey may be 0.
 * 0; -1. */
int ZELKShareDBSet(PZELKSHAREDB pDb, const char *szOldName, const ZELKSHARE *pShare);
/* Writes every shared folder back into the Samba configuration. 0; -1. */
int ZELKShareDBDump(PZELKSHAREDB pDb);
/* Frees a record; NULL is accepted. */
void ZELKShareFree(PZELKSHARE pShare);
/* Pushes the names of the shared folders of the kinds in the mask under the
 * share lock; their number; -1 (0x0400 lock, 0x0900 database). */
int ZELKShareEnum(PYLIBSZLIST *ppList, unsigned int kindMask);
/* One shared folder by name (ignoring case) under the share lock. 0 with the
 * record (freed by the caller); -1 (0x1400, 0x0D00, 0x0400, 0x0900). */
int ZELKShareGet(const char *szName, PZELKSHARE *ppShare);
/* Recycle bins. The share "home" (any case) keeps its switch in the key
 * "enable_homeshare_recyclebin" of "/etc/zelkinfo.conf"; every other share
 * in flag 0x100 (0x200: administrators only) of its record. 0; -1 (0x0D00
 * for a NULL name, the look-up's and the store's codes). */
int ZELKShareRecycleStatusSet(const char *szShare, int blOn);
/* Stores the share only when the flag changes; "home" is left alone. */
int ZELKShareRecycleAdminOnlySet(const char *szShare, int blOn);
/* Moves the old global switch "cifs_recycle_bin_enabled" into the shares:
 * when "yes", "home" and then every share are switched on, stopping at the
 * first failure (-1, key kept); then the key is removed. 0; -1. */
int ZELKShareRecycleBinConfUpgrade(void);
/* The share map of external disks: 1 with a record (name and path) built
 * from the key's section; 2 with it when a shared folder of that name exists
 * (0x1300 set); 0 when the map, the section or the name is missing; -1
 * (0x0D00 for a NULL or empty key). */
int ZELKShareMapGet(const char *szKey, PZELKSHARE *ppShare);


/* ---- Share database: handle, records, rebuild ---- */

#include <stddef.h>
#include <stdio.h>

#include "ylib_hash.h"

/* The temporary database a rebuild fills ("%s.%d" with the process id). */
#define ZELK_SHARE_DB_TMP_PATH "/tmp/.db.zelkshare.tmp"
/* The temporary file the dump writes before it replaces smb.conf. */
#define ZELK_SMB_CONF_TMP "/usr/zelk/etc/smb.conf.tmp"
/* Bytes of the packed record in front of its strings: a zero word and the
 * 13-word header, big-endian on every host. */
#define ZELK_SHARE_PACK_HEAD 56
/* Every kind bit of ZELKShareEnum. */
#define ZELK_SHARE_KIND_ALL 775
/* End of a database walk (from the core). */
#define ZELK_ERR_SHARE_DB_END 0xB500

/* 1 built a new file at a path other than the live one, 0 opened, -1. */
int ShareDBOpenFile(PZELKSHAREDB *ppDb, const char *szPath);
/* Builds the temporary database and renames it over the live one. 0; -1
 * (0x0900 build, 0x0300 rename refused, 0x2800 other rename failures). */
int ZELKShareDBRebuild(void);
/* 0 current, 1 rebuilt or reopened (*ppDb replaced), -1. */
int ZELKShareDBCheckAndRebuild(PZELKSHAREDB *ppDb);
/* By name ignoring case into the caller's growable block. 0; -1 (0x1400). */
int ZELKShareDBGet(PZELKSHAREDB pDb, const char *szName, PZELKSHARE *ppShare);
/* 0; -1 (0x2000 absent). */
int ZELKShareDBDelete(PZELKSHAREDB pDb, const char *szName);
/* 1 when the upper-cased key of cchKey bytes (its NUL not counted) is
 * stored; 0 (0x1400 absent, 0x0D00). */
int ZELKShareDBCheckExists(PZELKSHAREDB pDb, const char *szKey, size_t cchKey);

/* The callbacks of ZELKShareDBEnumInternal: begin and end together or not
 * at all; the filter answers 0 to take a record. */
typedef struct _tag_ZELKSHAREENUMCB {
    int (*pfnBegin)(const struct _tag_ZELKSHAREENUMCB *pCb, void *pArg);
    int (*pfnFilter)(const struct _tag_ZELKSHAREENUMCB *pCb, const ZELKSHARE *pShare,
                     unsigned int kindMask);
    int (*pfnEnd)(const struct _tag_ZELKSHAREENUMCB *pCb, void *pArg);
} ZELKSHAREENUMCB, *PZELKSHAREENUMCB;
/* Pushes the names of the records the filter takes, in key order; their
 * number; -1. */
int ZELKShareDBEnumInternal(PZELKSHAREDB pDb, PYLIBSZLIST *ppList, const ZELKSHAREENUMCB *pCb,
                            void *pArg, unsigned int kindMask);
/* The kind filter of ZELKShareEnum: 0 matched, -1 not (0x0D00 for a mask
 * of 0 or above 775). */
int ZELKShareDBEnumTypeMatched(const ZELKSHARE *pShare, unsigned int kindMask);
/* Whether the named share lies on a USB or an eSATA volume: 1, 0. */
int BlShareIsOnUsb(const char *szName);
int BlShareIsOnSata(const char *szName);

/* Attribute kinds of the look-ups by attribute. */
#define ZELK_SHARE_ATTR_PATH 1
/* The first share (key order) whose path holds szAttr. 0; -1 (0x1400). */
int ZELKShareDBGetByAttrStr(PZELKSHAREDB pDb, const char *szAttr, int attrType,
                            PZELKSHARE *ppShare);
/* The same under the share lock. */
int ZELKShareGetByAttrStr(const char *szAttr, int attrType, PZELKSHARE *ppShare);
/* 1 when an absolute path lies inside a recycle bin of its share, else 0. */
int ZELKShareIsShareRecycle(const char *szPath);
/* 1 a folder, 0 missing or not a folder, -1. */
int ZELKShareCheckFolderState(const char *szPath);

/* The stored form of a record (a new heap block of *pcbValue bytes, freed
 * with free()); NULL (0x0D00, 0x0200). */
void *ZELKShareDBPack(const ZELKSHARE *pShare, size_t *pcbValue);
/* Into the caller's growable block. 0; -1 (0x0D00 for a damaged value,
 * 0x0200). */
int ZELKShareDBUnPack(const void *pValue, size_t cbValue, PZELKSHARE *ppShare);

/* ---- Share sections of the Samba configuration ---- */

/* Reads an open Samba configuration into an open database. 0; -1. */
int ZELKShareDBBuild(FILE *fp, PZELKSHAREDB pDb);
/* Stores one collected section (type 1 reserved: the list; 0 share: the
 * hash). 0; -1. */
int ShareDBSetOne(PZELKSHAREDB pDb, const YLIBSZLIST *pList, const YLIBSZHASH *pHash,
                  const char *szSection, int secType);
/* A new record from a share section's keys; NULL. */
PZELKSHARE ShareAllocFromConf(const char *szName, const YLIBSZHASH *pHash);
/* One share section from its stored value; one reserved section from its
 * stored list. 0; -1. */
int GeneralSectionDump(FILE *fp, const void *pValue, size_t cbValue);
int ReservedSectionDump(FILE *fp, const void *pValue, size_t cbValue);
/* The open file's modification time as the database's sync time. 0; -1. */
int ShareDbConfSyncTimeSet(PZELKSHAREDB pDb, int fd);

/* ---- Share map of external disks ---- */

/* Writes the map entry of the share named szName before the change (the
 * record is the share as now stored; szGuid an optional disk identifier).
 * 0 (also when the share does not use the map); -1. */
int ZELKShareMapSet(const char *szName, const ZELKSHARE *pShare, const char *szGuid);

/* ---- Moving a shared folder's data ---- */


/* Steps of ShareMove. */
#define ZELK_SHARE_MOVE_COPY_TO_TMP    1 /* copy into the copy area */
#define ZELK_SHARE_MOVE_FROM_TMP       2 /* put the copy in place, remove the source */
#define ZELK_SHARE_MOVE_ALL            3 /* 1 then 2 */
#define ZELK_SHARE_MOVE_TMP_REMOVE     4 /* remove the copy area */
#define ZELK_SHARE_MOVE_INTO_ENCRYPTED 8 /* copy straight in, then remove the source */

/* The hidden folder of a volume that moves and removals pass through. */
#define ZELK_SHARE_TMP_DIR "@tmp"
#define ZELK_SHARE_ACL_TOOL "/usr/zelk/bin/zelkacltool"

/* Codes of the moves beside the common ones. */
#define ZELK_ERR_SHARE_CLEAN      0x3900 /* what stood in the way could not be removed */
#define ZELK_ERR_SHARE_PUT        0x3A00 /* the copy could not be put in place */
#define ZELK_ERR_SHARE_COPY       0x3B00 /* the copy failed */
#define ZELK_ERR_SHARE_VOL_INFO   0x8300 /* the target's volume is unknown */

/* Every path these operations remove, rename or copy over is a normalised
 * path below a volume ("/volume..." and components, none "." or "..", no
 * "//"); any other is refused with 0x0D00 before anything runs.
 *
 * The copy area of a target <vol>/.../<name> is <vol>/@tmp/<name>: a folder
 * the move makes itself (root, 0700), holding the copied tree under the
 * target's name; a copy area that is a link, another user's or open to
 * others is never used. "@tmp" keeps its 0777. */

/* One step (ZELK_SHARE_MOVE_*). pProgress, optional, is handed to the copy
 * with its move flag cleared and its ACL flag set. 0; -1 (an unknown step
 * without setting the error state). Step 3 on a source that is gone with
 * the target in place and no copy area left counts as done: it is how a
 * move cut off after its put-in-place finishes. */
int ShareMove(const char *szSource, const char *szTarget, int step, ZELKCOPYOPT *pProgress);
int ShareMoveCopyToTmp(const char *szSource, const char *szTarget, ZELKCOPYOPT *pProgress);
int ShareMoveFromTmp(const char *szSource, const char *szTarget);
int ShareMoveTmpRemove(const char *szTarget);
int ShareMoveIntoEncrypted(const char *szSource, const char *szTarget, ZELKCOPYOPT *pProgress);
/* The volume (text up to the second "/"), name (after the last "/") and
 * parent (before the last "/") of a path into the buffer. 0; -1 with 0x0D00
 * (logged "Bad parameters") or 0x0100 (buffer too small). */
int ShareMovePathVolume(const char *szPath, char *szOut, int cbOut);
int ShareMovePathName(const char *szPath, char *szOut, int cbOut);
int ShareMovePathParent(const char *szPath, char *szOut, int cbOut);
/* Makes the parent folder of szTarget (mode 0700) when it is not a folder,
 * a non-folder entry there removed first; szName is the target's name as
 * the caller knows it (NULL: taken from the path) and must be its last
 * component. 0; -1 (0x0D00, 0x2900 ENOSPC, else 0x3C00). */
int ShareMoveParentMake(const char *szTarget, const char *szName);
/* Moves a share folder aside into "@tmp" of its volume as
 * "<vol>/@tmp/<rest of the path>.<seconds>", its side data along; the new
 * path into szBuf. 0; -1 (0x0D00, 0x9A00, 0x2900, 0x8400, 0x3C00, 0x3A00,
 * 0x0100 buffer too small). */
int ZELKShareMove2Tmp(const char *szPath, char *szBuf, int cbBuf);
/* Removes a share folder and its side data. Type bit 0x1 keeps it. 1 done or
 * nothing to do (a path not below "/volume", not a folder); -1 (0x0D00 NULL,
 * negative type or a path below "/volume" that is not normalised; 0x0B00). */
int SHAREIRemoveDir(const char *szPath, int type);
/* An empty folder of the mode at the path (an existing one kept with blKeep,
 * else removed first; a link or file there is never followed). 0; -1
 * (0x0D00, 0x3900, 0x2900, 0x3C00). */
int ZELKShareSetDestFolder(const char *szPath, int blKeep, mode_t mode);

/* A folder's data to another volume through "<new's folder>/@tmp/<name>":
 * copied there, then moved into place; the old folder removed unless
 * blKeepOld. Only the staged copy is ever removed from "@tmp". 0; -1. */
int ZELKCopyDirToExternal(const char *szOld, const char *szNew, int blKeepOld,
                          const ZELKCOPYOPT *pOpt);
int ZELKCopyDirToTmp(const char *szOld, const char *szNew, const ZELKCOPYOPT *pOpt);
int ZELKMoveDirFromTmp(const char *szOld, const char *szNew, int blKeepOld);

/* ---- Shared-folder encryption ---- */

#define ZELK_SHARE_ENC_PATH_MAX 4095
#define ZELK_SHARE_ENC_PASS_MAX 64

/* The key folder and the download file of an exported key. */
#define ZELK_SHARE_ENC_KEY_DIR "/usr/zelk/etc/.encrypt"
#define ZELK_SHARE_ENC_EXPORT_PREFIX "/tmp/.exportkey."
/* The key salt: a setting of the defaults file with the built-in default. */
#define ZELK_SHARE_ENC_SALT_KEY "sharekeysalt"
#define ZELK_SHARE_ENC_SALT_DEFAULT "Qm7tVx2k"

/* Actions of ZELKShareEncryptionAction. */
#define ZELK_SHARE_ENC_LOCK      1
#define ZELK_SHARE_ENC_UNLOCK    2
#define ZELK_SHARE_ENC_KEY_SAVE  3
#define ZELK_SHARE_ENC_KEY_CHECK 4
#define ZELK_SHARE_ENC_EXPORT    5
#define ZELK_SHARE_ENC_LOWER     6
#define ZELK_SHARE_ENC_RENAME    7
#define ZELK_SHARE_ENC_CLEANUP   8

/* Key actions: 1 by the share's automatic-decryption flag, 2 the key file
 * wraps the pass phrase (32 bytes), 3 the hashed pass phrase (64 bytes),
 * 4 the pass phrase taken out of the key file, 5 an exported key file. */
#define ZELK_SHARE_KEY_BY_SHARE 1
#define ZELK_SHARE_KEY_PLAIN    2
#define ZELK_SHARE_KEY_HASHED   3
#define ZELK_SHARE_KEY_FROM_KEY 4
#define ZELK_SHARE_KEY_EXPORTED 5

/* Error codes of the encryption. */
#define ZELK_ERR_SHARE_KEY_MISMATCH 0xA800
#define ZELK_ERR_SHARE_KEY_MISSING  0xA900

/* A request to the encryption, zeroed by the caller, then filled. */
typedef struct _tag_ZELKSHAREENC {
    char szName[ZELK_SHARE_KEY_MAX];
    char szKeyPath[ZELK_SHARE_ENC_PATH_MAX];
    char szEncPath[ZELK_SHARE_ENC_PATH_MAX];
    char szPassphrase[ZELK_SHARE_ENC_PASS_MAX];
    int16_t lenEncKey;
    int32_t keyAction;
    PZELKSHARE pShare; /* owned by the caller; may be NULL for actions 1 to 5 */
} ZELKSHAREENC, *PZELKSHAREENC;

/* One encryption action (1 to 8) on a request whose name is a valid share
 * name. 0; -1 with the error state set. */
int ZELKShareEncryptionAction(unsigned int action, PZELKSHAREENC pReq);
/* The lower folder of pReq->pShare into szEncPath ("%s/@%s@" of the path's
 * parent and last component); kept when already set. 0; -1 without a code
 * (no record, a path without "/"). */
int ZELKShareEncryptionPathGet(PZELKSHAREENC pReq);

/* ---- Shared-folder creation and modification ---- */

/* Creates (szOldName NULL) or changes the share now named szOldName
 * (ignoring case) into the record, which may carry a new name and path.
 * pProgress is handed to the data copy (NULL allowed). 0; -1 with the error
 * state of the work that failed. */
int ZELKShareSet(const char *szOldName, PZELKSHARE pShare, ZELKCOPYOPT *pProgress);
/* 1 when the volume of the path can hold a share (found, mounted, writable
 * or external); 0 with 0x0D00, 0x8300 or 0x8400. */
int ShareVolumeWritableCheck(const char *szPath);
/* Turns off the RAID 5 and 6 arrays' "writebio" of the space that holds the
 * share's volume. 0; -1. */
int ShareCheckAndSetWriteBio(const char *szSharePath);

/* ---- Shared-folder deletion ---- */

/* Item code of a share whose mounts inside could not be undone. */
#define ZELK_ERR_SHARE_MOUNTED 0x2C00
/* The surveillance service's clean-up of its event entries. */
#define ZELK_SHARE_KWEVENT "/usr/zelk/bin/kwevent"

/* Deletes the named shares in one locked pass: records, Samba and share-map
 * sections, the settings that name them, their service links and, with
 * blCleanData 1, their data (moved into "@tmp" of the volume at once and
 * removed there by a background "/bin/rm -rf"). *ppMResult (which must
 * exist) is sized to cName items preset to 0x2A00; an item gets 0 once its
 * share is deleted, 0x0D00 for a NULL or empty name, 0x1400 for a name that
 * is no share, 0x2C00 when mounts inside could not be undone, or the
 * failed data move's code; after a failed Samba dump every item is 0x2A00
 * again. The "share_delete" plug-ins run once before and once after. 0 when
 * a share was deleted and no follow-up failure was recorded; 0 at once for
 * a count of 0; -1 (0x0D00 for NULL names, a negative count, a NULL result
 * pointer or record). */
int ZELKShareDelete(const char *const *rgszName, int cName, int blCleanData,
                    PYLIBMRESULT *ppMResult);

#ifdef __cplusplus
}
#endif

#endif

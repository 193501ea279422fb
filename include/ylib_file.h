/* Text configuration files: readers, writers and the small file operations
 * beside them. Files are lines of key=value, "#" and ";" comments, and blocks
 * headed by a section name in square brackets. */
#ifndef YLIB_FILE_H
#define YLIB_FILE_H

#include <stdio.h>

#include "ylib_hash.h"
#include "ylib_list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Line-match flags of the line readers and writers. */
#define YLIB_FILE_MATCH_LAST    0x001 /* the last matching line instead of the first */
#define YLIB_FILE_MATCH_HEAD    0x002 /* the pattern stands at the start of the line */
#define YLIB_FILE_MATCH_TAIL    0x004 /* the pattern stands at its end (before the newline) */
#define YLIB_FILE_INSERT_AFTER  0x200 /* writers: insert after the anchor line */
#define YLIB_FILE_MATCH_NOCASE  0x400 /* compare upper-cased UTF-8 */

/* YLIBCFileGetKeyValue: bit 0x001 only (the last line of the key decides). */
#define YLIB_FILE_KEY_LAST      0x001

/* YLIBCFileEnumDir kinds (neither set: both). */
#define YLIB_FILE_ENUM_DIR      0x40
#define YLIB_FILE_ENUM_REG      0x80

/* YLIBCFileModifySection: write the hash as the section's new content. */
#define YLIB_FILE_SECTION_WRITE 0x1

/* Default line format of the key writers: key, "=", value, newline. */
#define YLIB_FILE_DEFAULT_FORMAT "%s=%s\n"

/* ---- Readers ---- */

/* Value's length plus one when found (copied when szValue is given and it
 * fits in cbValue); 0 with 0x2000 when absent; -1 (0x0100 when too small). */
int YLIBCFileGetKeyValue(const char *szFile, const char *szKey, char *szValue, int cbValue,
                         int flags);
/* 1 when the value equals szExpected ignoring case, 0 when it differs or on
 * failure, iDefault when the key is absent. */
int YLIBCFileCheckKeyValue(const char *szFile, const char *szKey, const char *szExpected,
                           int iDefault);
/* Pairs split at any character of szSep; only the wanted keys (first line of
 * each) when pslKeys is a non-empty list. Number of items in the hash; -1. */
int YLIBCFileGetKeys(const char *szFile, YLIBSZLIST *pslKeys, YLIBSZHASH **ppshHash,
                     const char *szSep);
/* Every key=value pair of the file. Number of items in the hash; -1. */
int YLIBCFileGetPair(const char *szFile, YLIBSZHASH **ppshHash);
/* The pairs of one section. Number of items in the hash (0 for a missing
 * section, no code set); -1. */
int YLIBCFileGetSection(const char *szFile, const char *szSection, YLIBSZHASH **ppshHash);
/* 0 with the value copied (truncated to cbValue); -1 (0x2200 section missing
 * or empty, 0x2000 key absent). */
int YLIBCFileGetSectionValue(const char *szFile, const char *szSection, const char *szKey,
                             char *szValue, int cbValue);
/* Section names in file order. Number of items in the list; -1. */
int YLIBCFileEnumSection(const char *szFile, YLIBSZLIST **ppslList);
/* Length of the matching line without its newline plus one; 0 with 0x2000;
 * -1 (0x0100 when the buffer is too small). */
int YLIBCFileGetLine(const char *szFile, const char *szPattern, char *szBuf, int cbBuf,
                     int flags);
/* Every line with its newline, in pieces of at most 1023 bytes. 0; -1. */
int YLIBCFileReadLines(const char *szFile, YLIBSZLIST **ppslList);
/* Entry names of a folder (flags: kinds and line-match flags for the
 * pattern). Number of items in the list; -1. */
int YLIBCFileEnumDir(const char *szDir, const char *szPattern, YLIBSZLIST **ppslList, int flags);
/* 1 when the path is a regular file (links followed), else 0. */
int YLIBCFileExist(const char *szPath);
/* 1 when the path is absolute and names a folder, else 0. */
int YLIBCFileCheckDir(const char *szPath);

/* ---- Line predicates ---- */

/* 1 when the line is a key line of szKey. Cuts szLine at its first "=":
 * pass a copy when the line is still needed. */
int YLIBCFileLineKeyMatch(char *szLine, const char *szKey);
/* 1 when the first cbLine characters form a section header. */
int YLIBCFileIsSectionLine(const char *szLine, int cbLine);
/* 1 when it is the header of section szName, else 0; -1 with 0x0D00. */
int YLIBCFileMatchSection(const char *szLine, int cbLine, const char *szName);
/* 1 when the line matches the pattern under the line-match flags, else 0. */
int YLIBCFileLineMatch(const char *szLine, const char *szPattern, int flags);

/* ---- Writers ---- */
/* Every writer rewrites the file through "<file>.XXXXXX" beside it and renames
 * that over the file; text that would change the file's structure (CR or LF
 * in a key, value, name or line, "=" in a key or "[" at its start, "]" in a
 * section name) is refused with 0x0D00, and so is a key that the key writers
 * could never find again (empty, with outer blanks or quotes, or beginning
 * with "#" or ";" where it would make a comment). */

/* 1; -1. szFormat NULL means "%s=%s\n". */
int YLIBCFileSetKeyValue(const char *szFile, const char *szKey, const char *szValue,
                         const char *szFormat);
/* Number of lines replaced, dropped or appended; -1. Keys found in the file
 * are removed from both hashes. */
int YLIBCFileSetKeys(const char *szFile, YLIBSZHASH *pshSet, YLIBSZHASH *pshRemove,
                     const char *szFormat);
/* The line step of YLIBCFileSetKeys: 1 when the line was handled (written
 * anew or dropped), 0 when it is to be copied unchanged, -1. */
int YLIBILineKeyMoveHash2File(FILE *fpOut, const char *szLine, YLIBSZHASH *pshSet,
                              YLIBSZHASH *pshRemove, const char *szFormat);
/* Number of lines removed; 0 with 0x2000; -1. */
int YLIBCFileRemoveKey(const char *szFile, const char *szKey);
/* 1; 0 with 0x2000 when the anchor is not found; -1. */
int YLIBCFileAddLine(const char *szFile, const char *szAnchor, const char *szText, int flags);
/* 1; 0 with 0x2000 when no line matches; -1. szText NULL drops the line (a
 * missing file is then left missing: 0 with 0x2000). */
int YLIBCFileSetLine(const char *szFile, const char *szPattern, const char *szText, int flags);
/* Number of lines removed; 0 with 0x2000; -1. */
int YLIBCFileRemoveLine(const char *szFile, const char *szText);
/* Number of occurrences replaced; 0 with 0x2000; -1. */
int YLIBCFileReplaceSubStr(const char *szFile, const char *szOld, const char *szNew);
/* 1 when added; 0 when the section already exists; -1. */
int YLIBCFileAddSection(const char *szFile, const char *szSection, YLIBSZHASH *pshHash,
                        const char *szFormat);
/* 1; 0 with 0x2000 when the section is missing; -1 (0xC000 when szNewName
 * names another section of the file, which is then left as it was). */
int YLIBCFileSetSection(const char *szFile, const char *szSection, const char *szNewName,
                        YLIBSZHASH *pshHash, const char *szFormat);
/* 1; 0 with 0x2000 when the section is missing; -1. */
int YLIBCFileRemoveSection(const char *szFile, const char *szSection);
/* 1; 0 with 0x2000; -1. flags YLIB_FILE_SECTION_WRITE writes the hash. */
int YLIBCFileModifySection(const char *szFile, const char *szSection, const char *szNewName,
                           YLIBSZHASH *pshHash, int flags, const char *szFormat);
/* 0; -1. */
int YLIBCFileSetSectionValue(const char *szFile, const char *szSection, const char *szKey,
                             const char *szValue, const char *szFormat);
/* Writes "[name]\n" (when a name is given) and one formatted line per pair in
 * bucket order. 0; -1. */
int YLIBCSzHashWriteSection(FILE *fp, const char *szSection, YLIBSZHASH *pshHash,
                            const char *szFormat);
/* 1 when the format is usable by the section writers (NULL is); 0 with 0x4000. */
int YLIBCFileCheckFormat(const char *szFormat);

/* ---- Small file operations ---- */

/* szPrefix followed by "<pid>-<counter>". 0; -1. */
int YLIBCFileTmpName(const char *szPrefix, char *szBuf, int cbBuf);
/* mkstemp on the template (changed in place); a writing stream; NULL. */
FILE *YLIBCFileTempfileOpen(char *szTemplate);
/* Creates an empty file when the path is not a regular file. 0; -1. */
int YLIBCFileTouch(const char *szPath);
int YLIBCFileRemove(const char *szPath);
int YLIBCFileRename(const char *szOld, const char *szNew);
int YLIBCFileUnlink(const char *szPath);

#ifdef __cplusplus
}
#endif

#endif

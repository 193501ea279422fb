/* Unicode wrappers: case-insensitive comparison of names, upper-casing,
 * character counts and conversion to the system's code pages. Every text that
 * goes in is zero-terminated UTF-8; UTF-16 is used only inside. */
#ifndef YLIB_UNICODE_H
#define YLIB_UNICODE_H

#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/umachine.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Converter indexes (0 to 35): 0 UTF-8, 1 UTF-16, 2 to 18 the Windows
 * converters, 19 to 35 the Mac converter of the same script (index + 17). */
#define YLIB_CP_UTF8           0
#define YLIB_CP_UTF16          1
#define YLIB_CP_MAC_OFFSET     17
#define YLIB_CP_CONVERTERS     36

/* Code-page kinds of YLIBCUnicodeCodepageValueParse. */
#define YLIB_CP_KIND_WIN       1  /* column A */
#define YLIB_CP_KIND_DOS       2  /* column B */
#define YLIB_CP_KIND_MAC       3  /* column A + 17 */
#define YLIB_CP_KIND_MEDIA     4  /* column A, key "codepage_mediaservice" */

/* -1, 0 or 1; -2 on failure. */
int YLIBCUnicodeUTF8StrCaseCmp(const char *szA, const char *szB);
/* Byte length of the upper-cased text (always the full length); the text is
 * copied only when it is shorter than cbOut, else szOut receives "". -1. */
int YLIBCUnicodeUTF8StrUpper(const char *szSrc, char *szOut, int cbOut);
/* *ppDest is a heap buffer of cchCapacity units that may be enlarged
 * (realloc). Length in units; -1. */
int YLIBCUnicodeUTF16StrUpper(const UChar *pSrc, UChar **ppDest, int cchCapacity);
/* Number of code points; -1. */
int YLIBCUnicodeUTF8StrCountChar(const char *szSrc);
/* Byte length of the text converted with converter idx; output rule as
 * YLIBCUnicodeUTF8StrUpper. A character the code page cannot hold fails. */
int YLIBCUnicodeStrUTF8ToCP(int idx, const char *szSrc, char *szOut, int cbOut);
/* Converter index for a language code ("enu", "ger", ...); -1. */
int YLIBCUnicodeCodepageValueParse(int kind, const char *szCode);
/* The process-wide collator and converters, opened on first use and kept. */
UCollator *YLIBCUnicodeOpenCollator(void);
UConverter *YLIBCUnicodeOpenConvertor(int idx);
/* *pszLocale receives the collation locale; pCheck NULL uses an earlier
 * successful check. 1; -1 (0x2000) when the locale is not an allowed one. */
int YLIBCUnicodeGetLocale(const int *pCheck, const char **pszLocale);

#ifdef __cplusplus
}
#endif

#endif

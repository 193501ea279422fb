/* String utilities and growable buffers. A growable buffer is a heap block
 * owned by the caller, given as the address of its pointer and the address of
 * its size; an operation that enlarges it stores the new pointer and size, and
 * on failure releases the block and stores NULL. */
#ifndef YLIB_STRING_H
#define YLIB_STRING_H

#include <stdarg.h>
#include <stddef.h>

#include "ylib_list.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define YLIB_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define YLIB_PRINTF(fmt, args)
#endif

/* Trims space, tab, CR and LF at both ends and one pair of enclosing double
 * quotes; szOut NULL or szStr: in place, else it holds strlen(szStr) + 1.
 * Length of the result; -1. */
int YLIBCStrTrimSpace(char *szStr, char *szOut);
/* Next non-empty strsep token (cut in place), or NULL. */
char *YLIBCStrSepNonEmpty(char **pszStr, const char *szDelim);
/* Pushes every token, empty ones included; the count; -1. */
int YLIBCStrSep(const char *szStr, const char *szDelim, PYLIBSZLIST *ppList);
/* Pushes the non-empty tokens; the count; -1. */
int YLIBCStrTok(const char *szStr, const char *szDelim, PYLIBSZLIST *ppList);
/* Pushes the trimmed key and value of key=value; 0; -1. */
int YLIBCStrSepPair(const char *szLine, PYLIBSZLIST *ppList);
/* Replaces the first szOld by szNew, into szOut or in place (szOut NULL);
 * cbSize is the size of the buffer written. 1 replaced, 0 absent, -1. */
int YLIBCStrReplace(char *szStr, const char *szOld, const char *szNew, char *szOut, int cbSize);
int YLIBCStrRemoveSub(char *szStr, const char *szSub, char *szOut, int cbSize);
/* Lower-cases bytes (C library tolower) into szOut or in place; unused is
 * ignored. The output; NULL. */
char *YLIBCStrCaseLower(char *szStr, int unused, char *szOut, int cbOut);
/* ":" <-> ";," and ";" <-> ";;". Length written; -1. */
int YLIBCStrEncodeColon(const char *szSrc, char *szDest, int cbDest);
int YLIBCStrDecodeColon(const char *szSrc, char *szDest, int cbDest);
/* Joins the non-NULL strings with szSep into *pszBuf (allocated or enlarged
 * as needed, size in *pcbBuf). 0; -1. */
int YLIBStrJoin(const char *const *rgszStr, int nStr, const char *szSep, char **pszBuf, int *pcbBuf);
/* Formats into *pszNew (size *pcbAlloc). 0 when the text fitted; 1 when the
 * buffer was enlarged and the formatting must be repeated; -1. */
int YLIBCStrSetV(char **pszNew, size_t *pcbAlloc, size_t *pcchLen, const char *format, va_list ap)
    YLIB_PRINTF(4, 0);
/* Formats into szBuf (or a new buffer when NULL), enlarging it until the text
 * fits. The buffer; NULL (the buffer is then released). */
char *YLIBCStrSet(char *szBuf, size_t *pcbAlloc, size_t *pcchLen, const char *format, ...)
    YLIB_PRINTF(4, 5);
/* A new heap string holding the formatted text; NULL. */
char *YLIBCStrGet(const char *format, ...) YLIB_PRINTF(1, 2);
void YLIBCStrFree(char *sz);
/* Makes *ppData hold at least cbNeed bytes. 0; -1. */
int YLIBCCheckAndRealloc(void **ppData, size_t *pcbAlloc, size_t cbNeed);

#ifdef __cplusplus
}
#endif

#endif

/*
 * Encodes with blStopAtZero at 1; the result is a static buffer that must not be freed.
 */
#include "ylib_cipher.h"

extern "C" char *SzBase64EncodeOneLine(const char *szText, size_t cchText)
{
    return SzBase64EncodeStatic(szText, cchText, 1);
}

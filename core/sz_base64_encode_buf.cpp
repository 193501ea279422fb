/*
 * Encodes with blStopAtZero at 0; the next encoding call overwrites the returned static buffer.
 */
#include "ylib_cipher.h"

extern "C" char *SzBase64EncodeBuf(const void *pSrc, size_t cbSrc)
{
    return SzBase64EncodeStatic(pSrc, cbSrc, 0);
}

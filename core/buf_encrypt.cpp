#include "ylib_cipher.h"

// The cipher is its own inverse: one transformation serves both ways.
extern "C" int ZELKBufEncrypt(const void *pSrc, size_t cbSrc, void *pOut, size_t *pcbOut)
{
    return ZELKBufCrypt(pSrc, cbSrc, pOut, pcbOut);
}

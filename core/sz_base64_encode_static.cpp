#include "ylib_cipher.h"

namespace {
// Shared by the three short-hand encoders: each call overwrites the last.
char g_szBase64[YLIB_BASE64_STATIC_SIZE];
}

extern "C" char *SzBase64EncodeStatic(const void *pSrc, size_t cbSrc, int blStopAtZero)
{
    if (pSrc == nullptr)
        return nullptr;
    if (!ZELKEncodingBase64Encode(pSrc, cbSrc, g_szBase64, sizeof g_szBase64, blStopAtZero))
        return nullptr;
    return g_szBase64;
}

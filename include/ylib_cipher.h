/* Base64 (standard alphabet, "=" padding, no line breaks) and the system's
 * own string cipher, through which passwords that must be recovered are
 * stored: enciphered, then Base64-encoded. */
#ifndef YLIB_CIPHER_H
#define YLIB_CIPHER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Size of the one process-wide buffer the short-hand encoders return. */
#define YLIB_BASE64_STATIC_SIZE 3072
/* Most source bytes whose encoding fits in that buffer. */
#define YLIB_BASE64_STATIC_MAX_SRC 2301

/* Settings of "/etc.defaults/zelkinfo.conf" that replace the word and the
 * salt from which the cipher's key is derived (absent: the built-in ones).
 * Every program that reads the stored values must use the same ones. */
#define YLIB_CIPHER_WORD_KEY "strcrypt_word"
#define YLIB_CIPHER_SALT_KEY "strcrypt_salt"

/* Encodes cbSrc bytes into szOut (cleared first, cbOut bytes), in groups of
 * three; stops before a group that would not fit with its terminator and,
 * with blStopAtZero, before a group that starts with a zero byte.
 * 1 (also when cut short); 0 for a NULL source or output. */
int ZELKEncodingBase64Encode(const void *pSrc, size_t cbSrc, char *szOut, size_t cbOut,
                             int blStopAtZero);

/* Decodes cchText characters into pOut; *pcbOut is the capacity on entry
 * and the number of bytes written on return. 1 when every character was
 * consumed in whole groups of four; 0 otherwise (the bytes written so far
 * stay) and for NULL arguments. */
int ZELKEncodingBase64Decode(const char *szText, size_t cchText, void *pOut, size_t *pcbOut);

/* ZELKEncodingBase64Encode into the shared static buffer, which is returned
 * (overwritten by the next call of any of the three); NULL for a NULL
 * source. */
char *SzBase64EncodeStatic(const void *pSrc, size_t cbSrc, int blStopAtZero);
/* All cbSrc bytes, zero bytes included. */
char *SzBase64EncodeBuf(const void *pSrc, size_t cbSrc);
/* At most cchText bytes of the text, stopping at its terminator. */
char *SzBase64EncodeOneLine(const char *szText, size_t cchText);

/* Applies the cipher to cbSrc bytes: the output (capacity *pcbOut, cleared
 * first) receives as many bytes, *pcbOut becomes cbSrc. The same call
 * enciphers and deciphers. 0; -1 for NULL arguments, a capacity below cbSrc
 * or a key that cannot be derived. */
int ZELKBufCrypt(const void *pSrc, size_t cbSrc, void *pOut, size_t *pcbOut);
int ZELKBufEncrypt(const void *pSrc, size_t cbSrc, void *pOut, size_t *pcbOut);
int ZELKBufDecrypt(const void *pSrc, size_t cbSrc, void *pOut, size_t *pcbOut);

/* ZELKBufCrypt of the text's bytes; cbOut must exceed the text's length (the
 * result is then zero-terminated, though it may hold zero bytes inside).
 * 0; -1. */
int ZELKStrCrypt(const char *szText, char *szOut, size_t cbOut);

/* Enciphers the text and Base64-encodes it into szEncrypted, which must hold
 * 4 * ceil(len / 3) + 1 bytes. szEncrypted; NULL (0x0D00, 0x0100, 0x0200). */
char *YLIBCryptSzEncrypt(const char *szPlain, char *szEncrypted, size_t cbEncrypted);
/* Base64-decodes and deciphers into szPlain, which must hold
 * 3 * ceil(len / 4) + 1 bytes. szPlain; NULL (0x0D00, 0x0100, 0x0200, 0x4000
 * when the text is not Base64). */
char *YLIBCryptSzDecrypt(const char *szEncrypted, char *szPlain, size_t cbPlain);

#ifdef __cplusplus
}
#endif

#endif

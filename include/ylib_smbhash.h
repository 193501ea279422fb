/* The two classic SMB password hashes of a UTF-8 password: the LAN Manager
 * hash and the NT hash, 16 raw bytes each. */
#ifndef YLIB_SMBHASH_H
#define YLIB_SMBHASH_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of either hash. */
#define YLIB_SMB_HASH_SIZE 16

/* The password upper-cased, in the system's code page ("codepage" of
 * "/etc/zelkinfo.conf"), cut or padded with zero bytes to 14 bytes; each
 * 7-byte half is the DES key that enciphers the LM constant. 0 with 16 bytes
 * in pbOut; -1 (0x0D00, 0x0100 for cbOut below 16, or the code of the
 * failing upper-casing, code-page look-up or conversion; an upper-cased or
 * converted password of 128 bytes or more fails). */
int ZELKEncodingSmbLMHash(const char *szPassword, unsigned char *pbOut, size_t cbOut);

/* MD4 of the password in UTF-16 little-endian, at most its first 127
 * characters. A character that is not a 1- to 3-byte UTF-8 sequence ends the
 * text there (it is logged, the password never is). 0 with 16 bytes in
 * pbOut; -1 (0x0D00, 0x0100 for cbOut below 16). */
int ZELKEncodingSmbMD4Hash(const char *szPassword, unsigned char *pbOut, size_t cbOut);

#ifdef __cplusplus
}
#endif

#endif

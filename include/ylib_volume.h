/* Volume paths and small system answers: parsed volume paths, the byte order,
 * database alignment and platform of a system root, the system patch file
 * names, the serial numbers and the kernel's memory figures. */
#ifndef YLIB_VOLUME_H
#define YLIB_VOLUME_H

#ifdef __cplusplus
extern "C" {
#endif

/* VOLUME_PATH_INFO.type: single bits, to be tested against masks. */
#define ZELK_VOLUME_INTERNAL 0x1 /* "/volume" and the number */
#define ZELK_VOLUME_EXTERNAL 0x2 /* "/volumeX" and the number */
#define ZELK_VOLUME_USB      0x4 /* "/volumeUSB" and the number */
#define ZELK_VOLUME_SATA     0x8 /* "/volumeSATA" and the number */

typedef struct _tag_VOLUME_PATH_INFO_ {
    int number;
    int type;
} VOLUME_PATH_INFO;

/* Memory figures in KiB. */
typedef struct _tag_SYSTEM_MEM_INFO_ {
    unsigned long memTotal;
    unsigned long memFree;
    unsigned long buffers;
    unsigned long cached;
} SYSTEM_MEM_INFO;

#define ZELK_ENDIAN_BIG    1
#define ZELK_ENDIAN_LITTLE 2

/* System patch file names: ZELK_PATCH_FILE_COUNT fields of
 * ZELK_PATCH_FILE_NAME_SIZE bytes. */
#define ZELK_PATCH_FILE_COUNT     4
#define ZELK_PATCH_FILE_NAME_SIZE 64
#define ZELK_PATCH_FILE_TABLE_SIZE (ZELK_PATCH_FILE_COUNT * ZELK_PATCH_FILE_NAME_SIZE)

/* Information of the firmware installed before this one. */
#define ZELK_OLD_PATCH_INFO_ROOT "/.old_patch_info"

/* 1 parsed, 0 not a supported volume path, -1 with 0x0D00. */
int ZELKVolumePathParse(const char *szPath, VOLUME_PATH_INFO *pInfo);
/* ZELK_ENDIAN_BIG, ZELK_ENDIAN_LITTLE, -1. Both NULL: the running system. */
int ZELKSystemEndianGet(const char *szRoot, const char *szPlatform);
/* Alignment in bytes, -1. Both NULL: the running system's database server. */
int ZELKSystemMaxAlignGet(const char *szRoot, const char *szPlatform);
/* Platform part of the "unique" key of a system configuration file. 0; -1. */
int ZELKSystemPlatformGet(const char *szConfFile, char *szPlatform, int cbPlatform);
/* The name table (or its first cbBuf bytes), *pCount = 4. 0; -1. */
int ZELKSystemPatchFileGet(char *szBuf, unsigned int cbBuf, int *pCount);
int ZELKSerialNumberGet(char *szSerial, int cbSize);
int ZELKCustomSerialNumberGet(char *szSerial, int cbSize);
/* kind 0 serial, 1 custom serial; the first line, cut to cbSize - 1. 0; -1. */
int ZELKExternalGetSerialNumber(char *szSerial, int cbSize, int kind);
/* 0; -1. */
int ZELKSystemMemInfoGet(SYSTEM_MEM_INFO *pInfo);

#ifdef __cplusplus
}
#endif

#endif

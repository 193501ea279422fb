/* Process-wide error state of the system-management library. */
#ifndef YLIB_ERROR_H
#define YLIB_ERROR_H

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes: 16-bit values whose low byte is 0. */
#define YLIB_ERR_BUFFER_SMALL   0x0100
#define YLIB_ERR_NO_MEMORY      0x0200
#define YLIB_ERR_PERMISSION     0x0300
#define YLIB_ERR_LOCK_TIMEOUT   0x0400
#define YLIB_ERR_UNLOCK         0x0500
#define YLIB_ERR_MISSING        0x0600
#define YLIB_ERR_NOT_EXIST      0x0700
#define YLIB_ERR_NOT_FOLDER     0x0800
#define YLIB_ERR_OPEN           0x0900
#define YLIB_ERR_READ           0x0A00
#define YLIB_ERR_WRITE          0x0B00
#define YLIB_ERR_LOCK_FOLDER    0x0C00
#define YLIB_ERR_BAD_PARAM      0x0D00
#define YLIB_ERR_NOT_FOUND      0x2000
#define YLIB_ERR_SECTION        0x2200
#define YLIB_ERR_STAT           0x2700
#define YLIB_ERR_RENAME         0x2800
#define YLIB_ERR_FORMAT_BUFFER  0x3100
#define YLIB_ERR_BAD_FORMAT     0x4000
#define YLIB_ERR_COMMAND        0x2A00
#define YLIB_ERR_TIMEOUT        0x2E00
#define YLIB_ERR_GENERIC        0x8000
#define YLIB_ERR_FORK           0x9700
#define YLIB_ERR_NOT_SUPPORTED  0xD100
#define YLIB_ERR_MKDIR          0x3C00
#define YLIB_ERR_MOUNT_ENUM     0x6A00
#define YLIB_ERR_KILL           0x8100
#define YLIB_ERR_NOT_DIR_ENTRY  0xA000
#define YLIB_ERR_PATH_NOT_DIR   0xA100
#define YLIB_ERR_NO_DIR         0xBE00
#define YLIB_ERR_EXISTS         0xC000  /* the name asked for is taken */
/* Key/value database files. */
#define YLIB_ERR_NO_SPACE       0x2900
#define YLIB_ERR_IO             0x6C00
#define YLIB_ERR_READ_ONLY_FS   0x8400
#define YLIB_ERR_INTERRUPTED    0xA700
#define YLIB_ERR_DB_FORMAT      0xB100
#define YLIB_ERR_DB_GET         0xB200
#define YLIB_ERR_DB_PUT         0xB300
#define YLIB_ERR_DB_DEL         0xB400
#define YLIB_ERR_DB_END         0xB500

/* Sets the state; returns the code unchanged. */
int YLIBCErrorSet(int code, const char *szFile, int line);
void YLIBCErrorSetCode(int code);
int YLIBCErrorGetCode(void);
const char *YLIBCErrorGetFile(void);
int YLIBCErrorGetLine(void);

/* Appends the text and a newline to a log file; 0 or -1. */
int YLIBCErrorLogSet(const char *szPath, const char *szText);
/* Empties a log file (creates it when missing); -1 only when the close fails. */
int YLIBCErrorLogReset(const char *szPath);

#ifdef __cplusplus
}
#endif

#endif

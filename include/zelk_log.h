/* Class event logs: one ring file of fixed-format records per log class,
 * their export to text with the event texts of a language, the shortening of
 * a file whose limit was lowered, and the forwarding of events to the remote
 * syslog server through the local system-log daemon. */
#ifndef ZELK_LOG_H
#define ZELK_LOG_H

/* The library is built with 64-bit file offsets (_FILE_OFFSET_BITS=64, a
 * public requirement of its build targets): a caller without them would
 * pass a smaller off_t and struct stat than the library reads and fills. */
#if !defined(_FILE_OFFSET_BITS) || _FILE_OFFSET_BITS != 64
#error "zelk_log.h needs 64-bit file offsets: build with -D_FILE_OFFSET_BITS=64"
#endif

#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZELK_LOG_CONF        "/etc/zelklog.conf"
#define ZELK_SYSLOG_CONF     "/etc/zelksyslog.conf"
#define ZELK_SYSLOG_SOCKET   "/var/run/syslog"
#define ZELK_LOG_TEXTS_DIR   "/usr/zelk/zelksdk/texts/"

/* Log classes. */
#define ZELK_LOG_CLASS_SYS     1
#define ZELK_LOG_CLASS_MAN     2 /* written into the system class's file */
#define ZELK_LOG_CLASS_CONN    3
#define ZELK_LOG_CLASS_CURCONN 4 /* no file: refused */
#define ZELK_LOG_CLASS_BKP     5
#define ZELK_LOG_CLASS_COPY    6
#define ZELK_LOG_CLASS_NETBKP  7
#define ZELK_LOG_CLASS_SUR     8

/* Levels. */
#define ZELK_LOG_INFO 1
#define ZELK_LOG_WARN 2
#define ZELK_LOG_ERR  3

/* Default files. */
#define ZELK_LOG_SYS_FILE    "/var/log/zelksys.log"
#define ZELK_LOG_MAN_FILE    "/var/log/zelkman1.log"
#define ZELK_LOG_CONN_FILE   "/var/log/zelkconn.log"
#define ZELK_LOG_BKP_FILE    "/var/log/zelkbackup.log"
#define ZELK_LOG_COPY_FILE   "/var/log/zelkcopy.log"
#define ZELK_LOG_NETBKP_FILE "/var/log/zelknetbkp.log"
#define ZELK_LOG_SUR_FILE    "/var/log/zelksur.log"

/* Ring file: "ZELK", 4 unwritten bytes, first-record offset S, end offset E
 * (machine byte order), then the record area. */
#define ZELK_LOG_MAGIC        "ZELK"
#define ZELK_LOG_HEADER_SIZE  16
#define ZELK_LOG_START_OFFSET 8
#define ZELK_LOG_END_OFFSET   12
/* The 16-bit zero that stands where a record length would, before the free
 * bytes of a wrapped ring. */
#define ZELK_LOG_MARKER_SIZE  2
#define ZELK_LOG_RECORD_MAX   65535

/* Record head; the six strings follow without terminators: the source, the
 * user name and the four arguments. */
typedef struct _tag_ZELKLOGRECORD {
    uint16_t cbTotal; /* 24 plus the six string lengths */
    uint16_t level;
    uint32_t time;
    uint16_t cbSource;
    uint16_t cbUser;
    uint32_t eventId;
    uint16_t cbArg[4];
} ZELKLOGRECORD, *PZELKLOGRECORD;
#define ZELK_LOG_RECORD_HEAD 24

/* Message handed to the syslog socket writer; the texts are the caller's. */
typedef struct _tag_ZELKSYSLOGMSG {
    int facility;
    int severity;
    const char *szTime;
    const char *szTag;
    const char *szMsg;
} ZELKSYSLOGMSG, *PZELKSYSLOGMSG;
#define ZELK_SYSLOG_FRAME_SIZE 1024

/* ---- Writing ---- */

/* Writes one event into its class's log (class 2 into class 1's), after the
 * size check, and forwards it when remote syslog is on. NULL arguments are
 * stored empty, empty ones as one space. 0; -1 (also when forwarding failed:
 * the record is written then). */
int ZELKLogSet1(int logClass, int level, uint32_t eventId, const char *szArg1,
                const char *szArg2, const char *szArg3, const char *szArg4);
/* The path of the class's file, at most cbBuf - 1 characters. 0; -1 with
 * 0x0D00 (no buffer, size not positive, class 4 or outside 1-8). */
int ZELKLogFileNameGet(int logClass, char *szBuf, int cbBuf);
/* Writes the default "/etc/zelklog.conf" (14 lines). 0; -1. */
int ZELKLogConfCreate(void);
/* Appends one record to the ring at szPath kept within limit bytes; the
 * argument texts are cut, last first, when the record would not fit. 0; -1. */
int ZELKLogRecordWrite(const char *szPath, int64_t limit, int level, uint32_t eventId,
                       const char *szArg1, const char *szArg2, const char *szArg3,
                       const char *szArg4);
/* Checks the header, or writes a fresh one ("ZELK", 16, 16). 0; -1. */
int ZELKLogHeaderCheck(int fd);
/* The offset, or -1 when its 4 bytes cannot be read. */
int64_t ZELKLogHeaderStartGet(int fd);
int64_t ZELKLogHeaderEndGet(int fd);
/* The count written (4), or -1. The start is synced after its write; the end
 * is written after a sync, so a record is on the disk before the end offset
 * that covers it. */
int ZELKLogHeaderStartSet(int fd, uint32_t offset);
int ZELKLogHeaderEndSet(int fd, uint32_t offset);
/* Builds a record (freed with free()); its total length, 0 when memory is
 * exhausted or the source and user name alone exceed 65535 bytes. Argument
 * texts are cut, last first, at a UTF-8 character boundary to stay within
 * 65535 bytes. */
int ZELKLogRecordAlloc(PZELKLOGRECORD *ppRecord, int level, uint32_t eventId,
                       const char *szArg1, const char *szArg2, const char *szArg3,
                       const char *szArg4);
/* "USERNAME" of the environment, else the effective user's name; "root" is
 * "SYSTEM". A static buffer of 256 bytes that the next call overwrites. */
const char *ZELKLogUserNameGet(void);
/* count, or -1 when fewer bytes were read. */
int ZELKLogReadByte(int fd, void *pBuf, int count);
/* count, or -1 (logged) when the bytes could not all be written. */
int ZELKLogWriteByte(int fd, const void *pBuf, int count);

/* ---- Export, event texts and trimming ---- */

/* Exports the class's log into szOutput ("./output" when NULL) in language
 * szLang ("enu" when NULL), then drops the event-text cache. 0; -1. */
int ZELKLogGet1(int logClass, const char *szOutput, const char *szLang);
/* One tab-separated line per record, oldest first; an empty log gives an
 * empty file. 0; -1. */
int ZELKLogFileExport(const char *szLogPath, const char *szOutput, const char *szLang);
/* Prints one record given without its leading length (count bytes). 0. */
int ZELKLogRecordToText(FILE *fpOut, const void *pRecord, const char *szLang, int count);
/* The event's text with its arguments filled in (CR, LF and TAB of the
 * arguments shown as blanks), a heap string freed with free(); NULL. */
char *ZELKLogEventTextGet(uint32_t eventId, const char *szLang, const char *szArg1,
                          const char *szArg2, const char *szArg3, const char *szArg4);
/* Drops the process's event-text cache. */
void ZELKLogEventTextCacheFree(void);
/* The level's text, "Unknown" when none (static buffer). */
const char *ZELKLogLevelText(int level, const char *szLang);
/* Local time as "%Y/%m/%d %H:%M:%S" (static buffer). */
const char *ZELKLogTimeStr(time_t t);
/* Shortens the class's default file when it is larger than limit bytes.
 * 0 when nothing had to be done; else the result of ZELKLogTrim. */
int ZELKLogChangeSize(int64_t limit, int logClass);
/* Rewrites the ring without its oldest records, at least excess bytes of
 * them, unwrapped from 16, under the file's lock. 0; -1. */
int ZELKLogTrim(int64_t excess, const char *szLogPath);
/* The current offset of an open file; -1. */
off_t ZELKLogOffsetGet(int fd);

/* ---- Remote syslog forwarding ---- */

/* 1 when "server_enable" of "/etc/zelksyslog.conf" is exactly "yes"; else 0. */
int BlZELKLogIsRemoteSyslogEnabled(void);
/* 6, 4 and 3 for levels 1, 2 and 3; else -1. */
int ZELKLogSyslogSeverityGet(int level);
/* Local time as "%Y-%m-%dT%H:%M:%S". 0; -1 with 0x0D00. */
int ZELKLogSyslogTimeGet(time_t t, char *szBuf, int cbBuf);
/* The class's tag. 0; -1 (buffer untouched) for a class without one. */
int ZELKLogSyslogTagGet(int logClass, char *szBuf, int cbBuf);
/* Sends one event line to "/var/run/syslog". 0; -1 (0x0D00 without text). */
int ZELKLogSyslogSend(int logClass, int level, const char *szText);
/* Formats "<priority>time tag text" into 1024 zeroed bytes (cut at 1023,
 * CR, LF and TAB shown as blanks) and sends them whole. 0; -1. */
int ZELKLogSyslogSocketWrite(int fd, const ZELKSYSLOGMSG *pMsg);

#ifdef __cplusplus
}
#endif

#endif

/* The auto-block list: client addresses blocked after too many failed
 * attempts, in "/etc/zelkIPs.deny" (44-byte records, no header, numbers in
 * the writing machine's byte order), and the rule in three keys of
 * "/etc/zelkinfo.conf". */
#ifndef ZELK_AUTOBLOCK_H
#define ZELK_AUTOBLOCK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZELK_AUTOBLOCK_FILE "/etc/zelkIPs.deny"
#define ZELK_AUTOBLOCK_IP_SIZE 40
/* Addresses of this many characters or more are refused. */
#define ZELK_AUTOBLOCK_IP_MAX 46
/* Records per mapped chunk: 180224 bytes, 44 pages. */
#define ZELK_AUTOBLOCK_CHUNK_RECORDS 4096

#define ZELK_AUTOBLOCK_ATTEMPTS_MAX 9999u
#define ZELK_AUTOBLOCK_ATTEMPT_MIN_MAX 9999999u
#define ZELK_AUTOBLOCK_EXPIRE_DAYS_MAX 9999u

/* The tag and event of a newly blocked address. */
#define ZELK_AUTOBLOCK_NOTIFY_TAG "AutoBlockAdd"
#define ZELK_AUTOBLOCK_EVENT_ID 0x12A00003u

typedef struct _tag_ZELKAUTOBLOCKREC {
    uint32_t blockTime;                 /* time of the block or last refresh; 0: a hole */
    char szIP[ZELK_AUTOBLOCK_IP_SIZE];  /* NUL-terminated and NUL-padded; "": a hole */
} ZELKAUTOBLOCKREC;

typedef struct _tag_ZELKAUTOBLOCKCONF {
    int32_t attempts;       /* "autoblock_attempts", 0-9999 */
    int32_t attemptMinutes; /* "autoblock_attempt_min", 0-9999999 */
    int32_t expireDays;     /* "autoblock_expriedday", 0-9999; 0: never */
} ZELKAUTOBLOCKCONF;

/* Walk operations. */
#define ZELK_AUTOBLOCK_OP_CALLBACK  0
#define ZELK_AUTOBLOCK_OP_COPY_BUT  1 /* copy all but one address (args: the address) */
#define ZELK_AUTOBLOCK_OP_COPY_LIST 2 /* copy all but a list (args: NULL-ended array) */
#define ZELK_AUTOBLOCK_OP_CLEAR     3 /* zero the address's records in place */
#define ZELK_AUTOBLOCK_OP_FIND      4 /* 1 when the address is listed */

/* Answers of a per-record operation. */
#define ZELK_AUTOBLOCK_GO_ON 0
#define ZELK_AUTOBLOCK_STOP  1
#define ZELK_AUTOBLOCK_FOUND 2

typedef int (*PFN_ZELK_AUTOBLOCK_REC)(int fdOut, ZELKAUTOBLOCKREC *pRec, void *pArgs);

typedef struct _tag_ZELKAUTOBLOCKPROC {
    int32_t prot;           /* mapping protection (read = 1); operation 3 needs write (2) too */
    int32_t mapFlags;       /* mapping flags (shared = 1) */
    int32_t op;             /* ZELK_AUTOBLOCK_OP_* */
    int32_t lockOp;         /* flock operation (6: exclusive, non-blocking) */
    int32_t openFlags;      /* open flags of the file (0: read only) */
    uint32_t size;          /* bytes of the file to walk */
    uint32_t start;         /* records that end at or before this offset are skipped */
    uint32_t now;           /* current time */
    uint32_t expireSeconds; /* 0: none */
    const char *szPath;
    PFN_ZELK_AUTOBLOCK_REC pfnCallback; /* operation 0 */
} ZELKAUTOBLOCKPROC;

/* The rule, clamped as read. 0; -1 (0x0D00, 0x0200, 0x0400). */
int ZELKAutoBlockConfGet(ZELKAUTOBLOCKCONF *pConf);
/* Writes the fields that differ from the stored rule, then reloads the FTP
 * service (after the "zelkinfo" lock is released). 0; -1. */
int ZELKAutoBlockConfSet(const ZELKAUTOBLOCKCONF *pConf);
/* Adds the address (IPv4 or IPv6 text, else 0x0D00), or refreshes its time
 * when it is listed; a new address is announced. 0; -1. */
int ZELKAutoBlockIPAdd(const char *szIP);
/* The opened and flock-ed file (30 tries a second apart); -1 (0x0D00, 0x0700
 * missing, 0x0400). */
int AutoBlockIFileOpen(const char *szPath, int openFlags, int lockOp);
/* Unlocks and closes; a negative descriptor is ignored. */
void AutoBlockIFileClose(int fd);
/* Walks the file in mapped chunks. 1 when an operation stopped the walk or,
 * for operation 1, when the address was not found; 0; -1. */
int AutoBlockIMmapProcess(const ZELKAUTOBLOCKPROC *pProc, int fdOut, void *pArgs);
/* The event-log entry and "AutoBlockAdd" notification of a newly blocked
 * address. */
void AutoBlockINotify(const char *szIP, uint32_t blockTime, const ZELKAUTOBLOCKCONF *pConf);

#ifdef __cplusplus
}
#endif

#endif

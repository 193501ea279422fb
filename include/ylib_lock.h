/* Named lock files under "/tmp/lock": flock() locks that exclude other
 * processes, taken by bit mask with a timeout and nested within a process. */
#ifndef YLIB_LOCK_H
#define YLIB_LOCK_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One named lock of the process-wide table. */
typedef struct _YLIBFILELOCK {
    FILE *fp;           /* the lock file, open while this process holds it */
    const char *szPath; /* "/tmp/lock/lock_" followed by the lock's name */
    uint32_t bit;       /* the lock's bit in a request (0 ends the table) */
    int32_t refCount;   /* nesting count, 0 while not held */
    int32_t lockType;   /* flock operation it is held with (1/5 shared, 2/6 exclusive) */
} YLIBFILELOCK;

#define YLIB_LOCK_DIR "/tmp/lock/"
#define YLIB_LOCK_PATH_PREFIX "/tmp/lock/lock_"

/* Low four bits of a request: the flock() operation. */
#define YLIB_LOCK_SH 0x1
#define YLIB_LOCK_EX 0x2
#define YLIB_LOCK_NB 0x4
#define YLIB_LOCK_OP_MASK 0xFu

/* Lock bits, listed in the order in which locks are taken. */
#define YLIB_LOCK_ZELKINFO      0x800u
#define YLIB_LOCK_PW            0x10u
#define YLIB_LOCK_GR            0x20u
#define YLIB_LOCK_RC            0x80u
#define YLIB_LOCK_HOST          0x100u
#define YLIB_LOCK_SMB           0x40u
#define YLIB_LOCK_EXPORTS       0x200u
#define YLIB_LOCK_NW            0x400u
#define YLIB_LOCK_APPLE         0x1000u
#define YLIB_LOCK_SNMP          0x2000u
#define YLIB_LOCK_WIN           0x4000u
#define YLIB_LOCK_TAPEBKP       0x8000u
#define YLIB_LOCK_CONNECT       0x10000u
#define YLIB_LOCK_USBIDMAP      0x20000u
#define YLIB_LOCK_DUSERUID      0x40000u
#define YLIB_LOCK_DUSERGID      0x80000u
#define YLIB_LOCK_FSTAB         0x100000u
#define YLIB_LOCK_HOTSWAP       0x200000u
#define YLIB_LOCK_SPACE         0x400000u
#define YLIB_LOCK_TTYS1         0x800000u
#define YLIB_LOCK_SRVMGR        0x1000000u
#define YLIB_LOCK_ZELKMOUNT     0x2000000u
#define YLIB_LOCK_LUNBKPTASK    0x4000000u
#define YLIB_LOCK_LUNBKP_ENV    0x8000000u
#define YLIB_LOCK_PKG           0x10000000u
#define YLIB_LOCK_FTP_CURRLOG   0x20000000u
#define YLIB_LOCK_SSHD_REFERNCE 0x40000000u
#define YLIB_LOCK_SFTP_CURRLOG  0x80000000u

/* Takes every lock selected by bits 4 to 31 with the flock() operation in the
 * low four bits, retrying every 50 ms for up to timeout seconds.
 * 0 when all are held; -1 with 0x0400 (or the folder check's code). */
int YLIBCFileLock(uint32_t uRequest, int timeout);
/* Releases the selected locks (one nesting level each); the low four bits are
 * ignored. 0; -1 when a release failed. */
int YLIBCFileUnlock(uint32_t uBits);
/* Makes "/tmp/lock/" and the lock files. 0; -1 with 0x0C00 or 0x0900. */
int YLIBCFileLockCheckDir(void);
/* In a freshly forked child: forgets every lock without unlocking (the
 * parent keeps them). 0; -1 when a close failed. */
int YLIBCFileLockCloseAll(void);

#ifdef __cplusplus
}
#endif

#endif

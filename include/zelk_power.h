/* The weekly power on/off schedule, the board's BIOS device and the signals
 * sent to the system-control daemon. */
#ifndef ZELK_POWER_H
#define ZELK_POWER_H

#include <stdint.h>
#include <stdio.h>
#include <sys/ioctl.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZELK_POWER_SCHED_FILE "/etc/power_sched.conf"
#define ZELK_POWER_SCHED_ON_NAME  "Power On schedule"
#define ZELK_POWER_SCHED_OFF_NAME "Power Off schedule"
/* Entries a list keeps. */
#define ZELK_POWER_SCHED_MAX 100

/* List selectors: 0 the power-on list, any other value the power-off list. */
#define ZELK_POWER_SCHED_ON  0
#define ZELK_POWER_SCHED_OFF 1

/* Fields of a packed word. */
#define ZELK_POWER_FIELD_ENABLE  0
#define ZELK_POWER_FIELD_WEEKDAY 1
#define ZELK_POWER_FIELD_HOUR    2
#define ZELK_POWER_FIELD_MINUTE  3

/* One power-on or power-off time. */
typedef struct _tag_ZELKPOWERSCHED {
    uint8_t enable;   /* 1 active */
    uint8_t weekday;  /* bit i = weekday i, 0 Sunday */
    uint8_t hour;     /* 0-23 */
    uint8_t minute;   /* 0-59 */
} ZELKPOWERSCHED, *PZELKPOWERSCHED;

/* Fills up to nMax entries from the selected list; their number, or -1 when
 * the file cannot be opened or has no such list. */
int ZELKPowerScheduleGet(int list, int nMax, ZELKPOWERSCHED *pEntries);
/* Replaces the selected list and keeps the other one as stored (at most 100
 * of its entries). The number of entries written in both lists; -1, the file
 * unchanged. */
int ZELKPowerScheduleSet(int list, int nEntries, const ZELKPOWERSCHED *pEntries);
/* Reads entries from the current position up to the next section header,
 * which is left for the next reader; the number read. */
int ZELKPowerScheduleSectionRead(FILE *fp, int nMax, ZELKPOWERSCHED *pEntries);
/* Writes one list with its header. 0; -1 when a write failed. */
int ZELKPowerScheduleSectionWrite(FILE *fp, int list, int nEntries,
                                  const ZELKPOWERSCHED *pEntries);
/* Sets one field of a packed word, cut to its width; other field numbers
 * leave the word unchanged. */
void ZELKPowerScheduleWordPack(int *pWord, int field, int value);
/* One byte of a packed word; 0 for other field numbers. */
int ZELKPowerScheduleWordUnpack(int word, int field);
/* 1 when the model and the BIOS support automatic power-on, else 0. */
int BlZELKAutoPowerOnSupport(void);

/* The BIOS device and its requests (the feature request has the same number
 * on every architecture; the share-map request does not). */
#define ZELK_BIOS_DEVICE "/dev/zelkbios"
typedef struct _tag_ZELKBIOSFEATURE {
    int32_t id;
    int32_t value; /* filled by the driver */
} ZELKBIOSFEATURE;
#define ZELK_BIOS_FEATURE_REQUEST _IOWR('K', 0x17, ZELKBIOSFEATURE)
#define ZELK_BIOS_SHAREMAP_REQUEST _IOR('K', 0x29, int)
#define ZELK_BIOS_FEATURE_AUTO_POWERON 3

/* The value the driver reports for a feature; 0 when the id is -1, the
 * device cannot be opened or the request fails. */
int ZELKBiosFeatureGet(int id);
/* A read-write descriptor of the BIOS device (the caller closes it), or -1. */
int ZELKBiosOpen(void);
/* 1 when the board reports the share-map flag; a yes is kept for the rest
 * of the process, a no (or a device that cannot be asked) is asked again
 * next time. */
int ZELKBiosFlagGet(void);

/* The system-control daemon's pid file. */
#define ZELK_QLAMD_PID_FILE "/var/run/qlamd.pid"
/* Sends the signal to the system-control daemon: 0 when sent or when no
 * daemon is recorded; -1 when sending failed. */
int ZELKQlamdSignal(int sig);

#ifdef __cplusplus
}
#endif

#endif

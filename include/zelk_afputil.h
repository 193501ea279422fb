/* The AFP file service's transports and running state, and the shared folder
 * that is the Time Machine backup target. */
#ifndef ZELK_AFPUTIL_H
#define ZELK_AFPUTIL_H

#ifdef __cplusplus
extern "C" {
#endif

#define ZELK_AFPD_CONF    "/usr/zelk/etc/afpd.conf"
#define ZELK_AFPD_PIDFILE "/var/run/afpd.pid"

/* ZELKAFPQueryNetwork bits. */
#define ZELK_AFP_NET_TCP 0x1
#define ZELK_AFP_NET_DDP 0x2

/* Longest Time Machine share name, and the buffer that holds it. */
#define ZELK_AFP_TM_SHARE_MAX 491

/* The transports switched on in afpd.conf's first line (0 to 3); -1
 * (0x0400 lock busy, 0x0900 unreadable, 0x0500 unlock failed, none for a
 * line of fewer than three tokens). */
int ZELKAFPQueryNetwork(void);
/* 1 when "runafp" is on and the daemon of "/var/run/afpd.pid" lives, else 0. */
int ZELKAFPIsRunning(void);
/* 1 with the share name copied (cut to the buffer), 0 when none is set, -1
 * (0x0D00 for a missing buffer or a size below 1). */
int ZELKAFPTimeMachineGet(char *szBuf, int cbBuf);
/* Follows a share rename: with szOld NULL, or szOld the current target
 * (UTF-8, ignoring case), szNew becomes the target and the
 * zero-configuration daemon is restarted. 0; -1 (0x0D00 without szNew). */
int ZELKAFPTimeMachineSet(const char *szOld, const char *szNew);
/* Follows a share delete: when szName is the target, "time_machine_share" is
 * emptied and the zero-configuration daemon is restarted. 0; -1 (0x0D00
 * without szName). */
int ZELKAFPTimeMachineDel(const char *szName);

#ifdef __cplusplus
}
#endif

#endif

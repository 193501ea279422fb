/* The appliance's time settings: the NTP client and server switches and the
 * time servers (in "/etc/zelkinfo.conf" and the managed lines of
 * "/etc/ntp.conf"), the time zone, and the local date and time. */
#ifndef ZELK_TIME_H
#define ZELK_TIME_H

#ifdef __cplusplus
extern "C" {
#endif

#define ZELK_NTP_CONF        "/etc/ntp.conf"
#define ZELK_NTP_RC_SCRIPT   "/usr/zelk/etc/rc.d/S23ntpd.sh"
#define ZELK_ZONE_DIR        "/usr/share/zoneinfo/Timezone/"
#define ZELK_ZONE_LIST       "/usr/share/zoneinfo/Timezone/tzlist"
#define ZELK_LOCALTIME       "/etc/localtime"
#define ZELK_TZ_FILE         "/etc/TZ"
#define ZELK_CLOCK_FILE      "/etc/sysconfig/clock"

/* Keys of "/etc/zelkinfo.conf". */
#define ZELK_NTP_CLIENT_KEY  "run_ntp_client"
#define ZELK_NTP_PERIOD_KEY  "ntpdate_period"
#define ZELK_NTP_SERVER_KEY  "ntpdate_server"
#define ZELK_NTP_BACKUP_KEY  "ntpdate_server_backup"
#define ZELK_NTP_RUN_SERVER_KEY "run_ntp_server"
#define ZELK_ZONE_KEY        "timezone"

/* The daemon's own clock, its server when the client is off. */
#define ZELK_NTP_LOCAL_CLOCK "127.127.1.0"

typedef struct _tag_ZELKNTPINFO {
    int blClient;           /* 1 the NTP client is on */
    char szPeriod[10];      /* read, never written here */
    char szServer[64];
    char szBackupServer[64];
    int blServer;           /* 1 the NTP server is on */
} ZELKNTPINFO, *PZELKNTPINFO;

typedef struct _tag_ZELKTIMEDATE {
    int year;   /* four digits */
    int month;  /* 1-12 */
    int day;
    int hour;
    int minute;
    int second;
} ZELKTIMEDATE, *PZELKTIMEDATE;

/* Fills the record. 1; -1 (NULL record, 0x0400 lock, 0x0500 unlock). */
int ZELKNtpGet(ZELKNTPINFO *pInfo);
/* Stores the record (NULL: everything off and empty), rewrites
 * "/etc/ntp.conf" once, whole, and restarts the NTP service. A time server
 * is an IPv4 or IPv6 address or a host name of letter, digit and hyphen
 * labels (at most 63 characters); anything else is refused with 0x0D00 and
 * nothing changes. 1; -1 (refused, or the configuration could not be
 * changed: both files stay as they were), -3 (the local-clock server line
 * could not be written), -4 (lock). */
int ZELKNtpSetEx(ZELKNTPINFO *pInfo);
int ZELKNtpSet(ZELKNTPINFO *pInfo);
/* In "/etc/ntp.conf": replaces the first line containing the key by the new
 * line, appends it when none does, or deletes that line when szLine is NULL.
 * 0; -1 (0x0D00 for a NULL key or a line holding CR or LF). */
int ZELKNtpConfLineUpdate(const char *szKey, const char *szLine);

/* The zone name; *pLength gets its length plus one (0 when absent). With
 * szBuf NULL and cbBuf 0 only the length is asked. 0; -1 (0x0D00, 0x0400,
 * 0x2000 no zone, 0x0100 buffer too small, 0x0500). */
int ZELKZoneGet(char *szBuf, int cbBuf, int *pLength);
/* *pFlag = 1 when "UTC" of "/etc/sysconfig/clock" is "true" ignoring case,
 * else 0. 0; -1 (NULL, or the key cannot be read). */
int ZELKZoneIsDayLightSaving(int *pFlag);
/* Switches the time zone: the zone file over "/etc/localtime", the name in
 * "/etc/zelkinfo.conf", its short text in "/etc/TZ", "/etc/sysconfig/clock"
 * with the daylight-saving flag, the process's and the kernel's zone. Zone
 * names are "/"-joined components of [A-Za-z0-9_+-] naming a regular file of
 * the zone folder; others are refused with 0x0D00 and nothing changes.
 * 1; -1. */
int ZELKZoneSet(const char *szZone, int blDayLightSaving);
/* The current local date and time. 0; -1 with 0x8100. */
int ZELKTimeDateGet(ZELKTIMEDATE *pTimeDate);

#ifdef __cplusplus
}
#endif

#endif

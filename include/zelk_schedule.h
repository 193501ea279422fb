/* Scheduled jobs of the appliance as lines of the system crontab, run by the
 * cron daemon as root: a schedule record turned into a line and back, and
 * the lines added, replaced and removed by the job's command. */
#ifndef ZELK_SCHEDULE_H
#define ZELK_SCHEDULE_H

#ifdef __cplusplus
extern "C" {
#endif

#define ZELK_CRONTAB       "/etc/crontab"
#define ZELK_CROND_PID     "/var/run/crond.pid"
#define ZELK_CRONTAB_MODE  0644
/* Size of the command field (its text and terminator). */
#define ZELK_SCHEDULE_CMD_SIZE 1024
/* Weekday mask of a job that runs every day. */
#define ZELK_SCHEDULE_EVERY_DAY 127

/* One job. A line is "minute hours * * weekdays root command", one tab
 * between fields. */
typedef struct _tag_ZELKSCHEDULE {
    int weekdayMask; /* bit i = weekday i, 0 Sunday to 6 Saturday; 127 every day */
    int firstHour;   /* 0-23 */
    int hourStep;    /* 0-23; 0: the first hour only */
    int lastHour;    /* 0-23, not before the first hour */
    int minute;      /* 0-59 */
    int runsPerDay;  /* filled by the reader */
    char szCommand[ZELK_SCHEDULE_CMD_SIZE];
} ZELKSCHEDULE, *PZELKSCHEDULE;

/* A job's line is the first line (comments never) whose command field is
 * the command, or begins with it and a blank: "/usr/bin/job" never takes
 * the line of "/usr/bin/job2". */

/* Fills the record from the job's line (the command field gets the first
 * word of the line's command). 1 found; 0 with 0x2000 when no line has the
 * command; -1 (0x0D00 for NULL arguments, or a line that cannot be read). */
int ZELKScheduleGet(const char *szCommand, PZELKSCHEDULE pSchedule);
/* Writes the record's line (appended when blAppend is non-zero, else added
 * or replacing the job's line) and tells the cron daemon to reload. 0; -1
 * (0x0D00 for a record out of range or a command that would break the line). */
int ZELKScheduleSet(PZELKSCHEDULE pSchedule, int blAppend);
/* The same without the reload. */
int ZELKScheduleSetNoHup(PZELKSCHEDULE pSchedule, int blAppend);
/* Removes the job's line (none is no failure) and reloads the daemon. 0; -1. */
int ZELKScheduleRemove(const char *szCommand);
/* Replaces the job's line of szKey by szLine, appends szLine when no line is
 * the job's, or removes the job's line when szLine is NULL; the crontab gets
 * mode 0644; with blReload 1 the daemon reloads. 0; -1 (0x0D00 NULL key, or
 * a line holding CR or LF). */
int ZELKCrontabUpdate(const char *szKey, const char *szLine, int blReload);

#ifdef __cplusplus
}
#endif

#endif

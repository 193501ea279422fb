/* How the updater reports to the outside world: the progress record, the
 * message for the user and the time-stamped update log. */
#ifndef UPDT_REPORT_H
#define UPDT_REPORT_H

#ifdef __cplusplus
extern "C" {
#endif

#define UPDT_PROGRESS_FILE   "/tmp/update.progress"
#define UPDT_MESSAGE_FILE    "/tmp/update.message"
#define UPDT_UPDATE_LOG_FILE "/var/log/zelkupdate.log"
/* The key of the user message and the line format it is written with. */
#define UPDT_MESSAGE_KEY     "extramsg"
#define UPDT_MESSAGE_FORMAT  "%s=\"%s\"\n"
/* The sentences left for the user after a refused update. */
#define UPDT_MSG_SYS_VOLUME \
    "System volume is insufficient to extract upgrade patch, please backup all files and restore to factory default."
#define UPDT_MSG_PACKAGE_ROOM_FMT \
    "Insufficient capacity for update. Please make sure the volume has at least %.2f MB available."
#define UPDT_MSG_UPGRADE_22 "Please upgrade to NXO 2.2 first."
#define UPDT_MSG_UPGRADE_40 "Please upgrade to NXO 4.0 first."
#define UPDT_MSG_REBOOT     "Please reboot the system and upgrade immediately."
/* Update-log texts. */
#define UPDT_LOG_START      "Start of the update..."
#define UPDT_LOG_UPGRADE_FMT "Upgrade from version %d.%d.%d.%d to version %d.%d.%d.%d"
#define UPDT_LOG_DONE       "Congratulation!! The update has been completed!!"
#define UPDT_LOG_FAILED_FMT "Failed to accomplish the update! (errno = %d)"
/* A log larger than this is emptied at the start of a run. */
#define UPDT_UPDATE_LOG_LIMIT 10000

/* Stage letters of the progress record. */
#define UPDT_STAGE_START   'A'
#define UPDT_STAGE_FLASH   'P'
#define UPDT_STAGE_ARCHIVE 'C'
#define UPDT_STAGE_DONE    'R'

/* Writes the text over the start of the file under an exclusive,
 * non-blocking flock (retried up to 20 times when blRetry is not 0).
 * 0; -1 the file cannot be opened or created; -2 the lock cannot be taken
 * (nothing written); -3 the text cannot be written. */
int UPDTWriteLockedFile(const char *szPath, const char *szText, int blRetry);
/* The record "%c:%d:      " into the progress file, with retries. */
int UPDTSetProgress(char chStage, int nNumber);
/* key="value" over the start of the message file, with retries; a text that
 * does not fit 1024 bytes is refused with -3 and nothing is written. */
int UPDTSetMessage(const char *szKey, const char *szValue);
/* Appends "%s\t%s" (local time "%Y/%m/%d %H:%M:%S", text) to the update log. */
void UPDTUpdateLogAppend(const char *szText);
/* Empties the update log when it is larger than 10000 bytes. */
void UPDTUpdateLogTrim(void);

#ifdef __cplusplus
}
#endif

#endif

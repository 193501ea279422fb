/* Notification templates: the "mails" files of one section per tag (an
 * optional "Category:" line, the "Subject: " line, the body), their
 * locations, and the readers that fill placeholders ("%NAME%") with the
 * standard values and the caller's own. */
#ifndef ZELK_NOTIFY_H
#define ZELK_NOTIFY_H

#include "ylib_hash.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZELK_NOTIFY_CUSTOM_DIR   "/usr/zelk/etc/notification/"
#define ZELK_NOTIFY_TEXTS_DIR    "/usr/zelk/zelkman/webman/texts/"
#define ZELK_NOTIFY_TEMPLATE     "mails"
#define ZELK_DDNS_INFO_TOOL      "/usr/zelk/sbin/zelkddnsinfo"
/* Longest template path. */
#define ZELK_NOTIFY_PATH_MAX     127

/* Subject (text after "Subject: ") and body (lines after the subject line) of
 * the tag's section in szPath. 0 when the section exists (the buffers are only
 * written when it has a subject line); -1 (no section, unreadable file, NULL
 * path or tag). */
int ZELKSysNotifyGetNotificationContent(const char *szPath, const char *szTag, char *szSubject,
                                        int cbSubject, char *szBody, int cbBody);
/* Cut trailing blanks, tabs, CR and LF in place. 0 (TrimTail also for NULL);
 * ZELKMailTrimTail -1 for NULL. */
int TrimTail(char *sz);
int ZELKMailTrimTail(char *sz);

/* The mail text of a tag: subject (from the blank after "Subject:") and
 * body with every placeholder filled in one pass (an inserted value is never
 * searched again); the standard placeholders are added to the caller's hash
 * (ppshValues NULL: a private one). szTemplateFolder NULL: the standard
 * location of the language. 0; -1. */
int ZELKMailReadByTagAndConvertEx(const char *szLang, const char *szTag, char *szSubject,
                                  int cbSubject, char *szBody, int cbBody,
                                  PYLIBSZHASH *ppshValues, const char *szTemplateFolder);
int ZELKMailReadByTagAndConvert(const char *szLang, const char *szTag, char *szSubject,
                                int cbSubject, char *szBody, int cbBody,
                                PYLIBSZHASH *ppshValues);
/* Copies the tag's section, lines with their trailing blanks cut, into
 * szOutPath. 0; -1. */
int ZELKMailTagReadToFile(const char *szLang, const char *szTag, const char *szOutPath,
                          const char *szTemplateFolder);
/* Adds the standard placeholders (mail values) to the hash and fills every
 * key of the hash in the file. 0; -1. */
int ZELKMailConvert(const char *szPath, PYLIBSZHASH *ppshValues);
/* Splits a converted copy into subject and body (the category and subject
 * lines dropped, text before them kept in front of the body). 0; -1. */
int ZELKMailSubjectContentGet(const char *szPath, char *szSubject, int cbSubject, char *szBody,
                              int cbBody);
/* Appends ", http://host:port/" of the external web address to szList
 * (within cbList bytes). 0; -1 when nothing was appended. */
int ZELKMailHttpUrlGet(char *szList, int cbList);
/* The first output line of "zelkddnsinfo --get-hostname" (newline kept) in
 * buf. 0 (also for no output); -1 (NULL buffer, tool not started). */
int ZELKDdnsHostnameGet(char *buf, int size);

/* The SMS text of a tag: its subject text (always the English templates)
 * with placeholders filled, line feeds removed, and the pieces between
 * blanks percent-encoded and joined by szSepChar, ready for a URL. 0; -1. */
int ZELKSmsReadByTagAndConvert(const char *szLang, const char *szTag, const char *szSepChar,
                               char *szText, int cbText, PYLIBSZHASH *ppshValues,
                               const char *szTemplateFolder);
/* Copies the text after "Subject: " of every subject line of the section
 * into szOutPath. 0; -1. */
int ZELKSmsTagReadToFile(const char *szLang, const char *szTag, const char *szOutPath,
                         const char *szTemplateFolder);
/* Standard placeholders (SMS values), the caller's keys, then the URL
 * preparation of ZELKSmsReadByTagAndConvert, in the file. 0; -1. */
int ZELKSmsConvert(const char *szPath, PYLIBSZHASH *ppshValues, const char *szSepChar);
/* The whole file into szText; -1 when it is longer than cbText - 1. 0; -1. */
int ZELKSmsContentGet(const char *szPath, char *szText, int cbText);


/* ---- Dispatch ---- */

/* The filter file: one key per tag, its value the channel words allowed
 * ("mail", "sms", "mobile", "msn", "skype"), each found anywhere in the
 * value (so "email" allows mail). */
#define ZELK_NOTIFY_FILTER_FILE  "/usr/zelk/etc/notification/notification_filter.setting"
#define ZELK_NOTIFY_FILTER_TOOL  "/usr/zelk/bin/notification_utils"
#define ZELK_NOTIFY_DESKTOP_TOOL "/usr/zelk/bin/zelknxonotify"

/* ZELKSysNotifyISendByTag without a context. */
int ZELKSysNotifySendNotifiction(const char *szTag, PYLIBSZHASH *ppshValues);
/* Takes the customized folder when its "mails" has the tag, then
 * ZELKSysNotifyISendWithFilter with the standard filter. 0; -1. */
int ZELKSysNotifyISendByTag(const char *szTag, PYLIBSZHASH *ppshValues, void *pContext);
/* ZELKSysNotifyISend with phone prefix mode 2. */
int ZELKSysNotifyISendWithFilter(const char *szTag, const char *szTemplateFolder, const char *szFilterFile,
                                 PYLIBSZHASH *ppshValues, void *pContext);
/* Desktop notification, then mail, SMS and push as the settings and the
 * filter allow; pContext NULL: the senders detach. 0 (the channels' results
 * are not reported); -1 when nothing could be sent. */
int ZELKSysNotifyISend(const char *szTag, const char *szTemplateFolder, const char *szFilterFile,
                       PYLIBSZHASH *ppshValues, void *pContext, int nPrefixMode);
/* BlZELKSysNotifyFilterIsEnabled with the standard filter file. */
int BlZELKSysNotifyIsEnabled(const char *szTag, const char *szKind);
/* 1 when the filter allows the channel word for the tag, else 0. A missing
 * standard filter file is first made by the notification tool. */
int BlZELKSysNotifyFilterIsEnabled(const char *szTag, const char *szKind, const char *szFilterFile);

#ifdef __cplusplus
}
#endif

#endif

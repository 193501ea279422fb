/* Mail notifications: the user's mail settings in "/etc/zelkinfo.conf", the
 * request for the SMTP library and the (normally detached) send of a tag's
 * mail. Delivery errors come back through ZELKMailSMTPErrorCallBack, which
 * writes the system class log. */
#ifndef ZELK_MAIL_H
#define ZELK_MAIL_H

#include "ylib_hash.h"
#include "zelk_smtp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The event a failed delivery writes into the system class log. */
#define ZELK_MAIL_EVENT_SEND_FAILED 0x11100800u
#define ZELK_MAIL_HEADERS \
    "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n"

typedef struct _tag_ZELKMAIL {
    char *szServer;       /* "eventsmtp" */
    int port;             /* "eventport", 25 when 0 or not a number */
    int blAuth;           /* "eventauth" is "yes" */
    char *szUser;         /* "eventuser" */
    char *szPass;         /* "eventpasscrypted", deciphered */
    int blSSL;            /* "eventusessl" is "yes" */
    char *szMail1;        /* "eventmail1" */
    char *szMail2;        /* "eventmail2" */
    char *szSubjectPrefix;/* "eventsubjectprefix" */
    char *szTemplateDir;  /* NULL unless set by ZELKMailTemplateDirSet */
} ZELKMAIL, *PZELKMAIL;

/* Clears and fills the record. 0; -1. */
int ZELKMailGet(ZELKMAIL *pMail);
/* Releases every text and sets it to NULL (NULL record accepted). */
void ZELKMailFree(ZELKMAIL *pMail);
/* Replaces the template folder by a copy. 0; -1. */
int ZELKMailTemplateDirSet(ZELKMAIL *pMail, const char *szFolder);
/* Fills a cleared request: server, port, flags, user and password (with
 * authentication), sender node, recipients (szTo alone, else the second
 * address in front of the first). CR, LF or NUL in the server, an address or
 * the sender name is refused with 0x0D00 and nothing is filled. 0; -1. */
int ZELKMailFillSMTPStruct(ZELKSMTP *pSmtp, const ZELKMAIL *pMail, const char *szSenderName,
                           const char *szTo);
/* Sends the tag's mail; pContext NULL: in a detached process. */
void ZELKMailSendMessageEx(const char *szTag, PYLIBSZHASH *ppshValues, const char *szTo,
                           const ZELKMAIL *pMail, void *pContext);
void ZELKMailSendMessage(const char *szTag, PYLIBSZHASH *ppshValues, const char *szTo,
                         const ZELKMAIL *pMail);
/* Records a failed delivery: event 0x11100800 (level error, szText first)
 * in the system class log, and the system log. */
void ZELKMailSMTPErrorCallBack(const char *szText);

#ifdef __cplusplus
}
#endif

#endif

/* SMS notifications through a web provider: the settings and provider
 * sections of "/usr/zelk/etc/zelksms.conf", the minimum interval per class
 * (time stamps in /tmp), and the send of a tag's text to the configured
 * phones, one wget request each with the URL on wget's standard input. */
#ifndef ZELK_SMS_H
#define ZELK_SMS_H

#include <time.h>

#include "ylib_hash.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZELK_SMS_CONF         "/usr/zelk/etc/zelksms.conf"
#define ZELK_SMS_SECTION      "zelksms"
#define ZELK_SMS_WGET         "/usr/zelk/bin/wget"
#define ZELK_SMS_STAMP_SURVEILLANCE "/tmp/LastSmsTime.Surveillance"
#define ZELK_SMS_STAMP_MANAGEMENT   "/tmp/LastSmsTime.Management"
#define ZELK_SMS_CLASS_SURVEILLANCE 0
#define ZELK_SMS_CLASS_MANAGEMENT   1
#define ZELK_SMS_TEXT_SIZE    1024
#define ZELK_SMS_URL_SIZE     2048
#define ZELK_SMS_PHONE_MAX    63

typedef struct _tag_ZELKSMSCONF {
    int blEnable;
    int interval;        /* minutes; 0 or less: no check */
    char *szServer;      /* provider section */
    char *szUser;
    char *szPass;        /* plain */
    char *szPhone1Code;
    char *szPhone1Num;
    char *szPhone2Code;
    char *szPhone2Num;
} ZELKSMSCONF, *PZELKSMSCONF;

typedef struct _tag_ZELKSMSPROVIDER {
    int port;
    int blSSL;
    char *szName;
    char *szSepChar;
    char *szUrl;
    char *szTemplate;
} ZELKSMSPROVIDER, *PZELKSMSPROVIDER;

typedef struct _tag_ZELKSMS {
    char *szServer;
    char *szTemplate;
    char *szSepChar;
    char *szUser;
    char *szPass;
    char *szPhone1;      /* code and number, at most 63 characters */
    char *szPhone2;
    int port;
    int blSSL;
    int interval;
    int blIntervalCheck; /* interval above 0 */
    char *szTemplateDir; /* NULL unless set by ZELKSmsTemplateDirSet */
} ZELKSMS, *PZELKSMS;

PZELKSMSCONF ZELKSmsConfGet(void);
void ZELKSmsConfFree(PZELKSMSCONF pConf);
/* 1 when "sms_enable" is "yes"; 0 otherwise or when unreadable. */
int BlZELKSmsIsEnabled(void);
PZELKSMSPROVIDER ZELKSmsProviderGet(const char *szName);
void ZELKSmsProviderFree(PZELKSMSPROVIDER pProvider);
/* Fills the record from the settings and their provider. 0; -1. */
int ZELKSmsGet(ZELKSMS *pSms);
/* Copies every field, texts as new copies. 0; -1. */
int ZELKSmsDup(ZELKSMS *pDst, const ZELKSMS *pSrc);
/* Releases the texts and sets them to NULL (NULL accepted). */
void ZELKSmsFree(ZELKSMS *pSms);
int ZELKSmsTemplateDirSet(ZELKSMS *pSms, const char *szFolder);

/* 0 when a message of the class may be sent now (the time is then stored,
 * under one lock held from reading the old time), -1 when not or when the
 * time stamp cannot be kept. A stamp file that is a link or not root's own
 * regular file is never used. */
int ZELKSmsIntervalCheck(int blCheckOn, int nIntervalMin, int nClass);
/* 0 when the file exists, -1. */
int ZELKSmsLastTimeFileCheck(const char *szPath);
int ZELKSmsLastTimeRead(time_t *pTime, const char *szPath);
int ZELKSmsLastTimeWrite(time_t tTime, const char *szPath);

/* Sends the tag's text to the configured phones in the calling process.
 * nPrefixMode: 0 the phone as stored, 1 a "+" before it, 2 a "+" unless
 * "sms_phoneN_prefix" of "/etc/zelkinfo.conf" is present and empty. */
void ZELKSmsSendMessageEx(const char *szTag, PYLIBSZHASH *ppshValues, const ZELKSMS *pSms,
                          int nClass, int nPrefixMode);
void ZELKSmsSendMessage(const char *szTag, PYLIBSZHASH *ppshValues, const ZELKSMS *pSms,
                        int nClass);
/* The same in a detached process; the caller returns at once. */
void ZELKSmsSendMessageWithoutBlockEx(const char *szTag, PYLIBSZHASH *ppshValues,
                                      const ZELKSMS *pSms, int nClass, int nPrefixMode);
void ZELKSmsSendMessageWithoutBlock(const char *szTag, PYLIBSZHASH *ppshValues,
                                    const ZELKSMS *pSms, int nClass);

#ifdef __cplusplus
}
#endif

#endif

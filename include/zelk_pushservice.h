/* Push notifications through the maker's push service, and the device token
 * the service knows the appliance by.
 *
 * Device token. A digest text is the MD5 digest of a text's bytes in
 * lower-case hexadecimal (32 characters), computed by "/usr/zelk/bin/openssl"
 * ("openssl md5" with the text on its standard input). With md5(t) for the
 * digest text of t and "+" for joining texts, the token of serial number S is
 *
 *     v0     = md5(S)
 *     rounds = 1 + (value of the first hexadecimal digit of v0) % 3
 *     v(i+1) = md5(v(i) + ":" + md5(v(i)))      for i = 0 .. rounds - 1
 *     token  = v(rounds)
 *
 * so a token costs 1 + 2 * rounds digests (3 to 7) and depends on nothing
 * but the serial number. It is never stored.
 *
 * Requests. Every request is an HTTP POST of form fields to
 * "pushservice_server_1" + page, and on failure to "pushservice_server_2" +
 * page (both of "/etc.defaults/zelkinfo.conf"), run by "/usr/zelk/bin/curl"
 * with the form on its standard input and server certificates verified.
 * Form names and values are form-encoded (a "+" becomes "%2B", a blank
 * "+"), so no value can add a field. Each request has its own header file
 * (mkstemp in "/tmp"), removed once its status is read. */
#ifndef ZELK_PUSHSERVICE_H
#define ZELK_PUSHSERVICE_H

#include "ylib_hash.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZELK_PUSH_OPENSSL "/usr/zelk/bin/openssl"
#define ZELK_PUSH_CURL    "/usr/zelk/bin/curl"
#define ZELK_PUSH_VERSION_FILE "/etc.defaults/VERSION"
#define ZELK_PUSH_CUSTOM_MAILS "/usr/zelk/etc/notification/mails"

/* Size of a digest text or token buffer: 32 characters and the terminator. */
#define ZELK_BXTOKEN_SIZE 33
/* Serial-number buffer the registration passes (15 characters). */
#define ZELK_BXTOKEN_SERIAL_SIZE 16
/* Largest event text and form text. */
#define ZELK_PUSH_TEXT_MAX 4095

/* The digest text of szText's bytes, at most cbDigest - 1 characters. 0; -1
 * (NULL text, the tool cannot be run or prints no digest). */
int GetMd5String(const char *szText, char *szDigest, int cbDigest);
/* The token of szSerial (the rule above), at most cbToken - 1 characters. 0;
 * -1. */
int ZELKBxtokenGenerateToken(const char *szSerial, char *szToken, int cbToken);
/* The custom serial number when set and not empty, else the flash one; its
 * token into szToken, the serial number (cut to cbSerial - 1) into szSerial.
 * The token is always made from the whole serial number. 0; -1. */
int ZELKBxtokenGetToken(char *szSerial, int cbSerial, char *szToken, int cbToken);

/* ---- Push notifications ---- */

/* ZELKPushserviceISendNotification without a context. */
int ZELKPushserviceSendNotification(const char *szCategory, const char *szTargets, const char *szTag,
                                    PYLIBSZHASH *ppshValues, PYLIBSZHASH *ppshExtra);
/* Takes the customized template file when it has the tag's section, then
 * ZELKPushserviceSendNotificationForToken. 0. */
int ZELKPushserviceISendNotification(const char *szCategory, const char *szTargets, const char *szTag,
                                     PYLIBSZHASH *ppshValues, PYLIBSZHASH *ppshExtra, void *pContext);
/* Sends one event; pContext NULL: in a detached process. Every failure is
 * only logged. */
void ZELKPushserviceSendNotificationForToken(const char *szCategory, const char *szTag,
                                             const char *szCustomFile, const char *szTargets,
                                             PYLIBSZHASH *ppshValues, PYLIBSZHASH *ppshExtra,
                                             void *pContext);
/* Adds "local_time", "target_filter", "event_category", "bx_token" and
 * "bx_version". 0; -1. */
int AddParamToHash(PYLIBSZHASH *ppshRequest, const char *szCategory, const char *szTargets);
/* Appends the placeholder members (and "extra_data") of the event text to
 * szContent, JSON-escaped; a member that does not fit cbContent - 1
 * characters is left out whole. 0; -1 (NULL values, 0x0100, 0x2000). */
int HashParamToStringEventContent(PYLIBSZHASH *ppshValues, PYLIBSZHASH *ppshExtra, char *szContent,
                                  int cbContent);
/* Blocks until the sending interval has passed since the last accepted
 * event; a last sending time in the future counts as now. */
void ZELKPushserviceWaitInterval(void);
/* The text between the reply's first ":" and the next "}", at most 3
 * characters and cbInterval - 1; szInterval unchanged when there is none. */
void GetSendingInterval(const char *szReply, char *szInterval, int cbInterval);
/* Registers the device unless "pushservice_bx_info_updated" is "yes". 0;
 * -1. */
int ZELKPushserviceBxInfoCheck(void);
/* 0 when the account is confirmed, else its update; -1 without an account. */
int ZELKPushserviceMsnAccountCheck(const char *szCategory);
int ZELKPushserviceSkypeAccountCheck(const char *szCategory);
/* The device registration ("register.php"); the reply line in szReply. 0;
 * -1. */
int ZELKPushserviceUpdateBxInfo(char *szReply, int cbReply);
/* Registers (szAccount given) or cancels (NULL) a messenger account
 * ("im.php"). 0; -1. */
int ZELKPushserviceUpdateMsnAccount(const char *szAccount, const char *szCategory, char *szReply,
                                    int cbReply);
int ZELKPushserviceUpdateSkypeAccount(const char *szAccount, const char *szCategory, char *szReply,
                                      int cbReply);
/* Posts the fields to server 1, on failure to server 2. 0; -1. */
int ZELKSendPnqRequest(const char *szPage, PYLIBSZHASH pshFields, char *szReply, int cbReply);
/* One request: the address (server and page) and the form text. */
typedef struct _tag_ZELKPNQREQUEST {
    const char *szUrl;
    const char *szForm;
} ZELKPNQREQUEST;
/* Runs one request. 0 when a reply line was read and the status is 200;
 * -1. */
int ZELKPushserviceCurlRun(const ZELKPNQREQUEST *pRequest, char *szReply, int cbReply);
/* The HTTP status of this process's last request; -1 when there was none or
 * its header could not be read (0x0900, 0x0A00) or parsed. */
int get_curl_status(void);

#ifdef __cplusplus
}
#endif

#endif

/* The request record of the appliance's SMTP library "/lib/libzelksmtp.so",
 * shared by the product (which fills it) and the library (which delivers it
 * and releases its texts and nodes). Every field is one machine word; the
 * layout must not change. */
#ifndef ZELK_SMTP_H
#define ZELK_SMTP_H

#ifdef __cplusplus
extern "C" {
#endif

#define ZELK_SMTP_LIB "/lib/libzelksmtp.so"

/* One address of the sender or of the recipient list; every text and node is
 * a separate malloc block. */
typedef struct _tag_ZELKSMTPADDR {
    char *szName;                      /* display name or NULL */
    char *szAddr;                      /* address or NULL */
    struct _tag_ZELKSMTPADDR *pNext;   /* next recipient or NULL */
} ZELKSMTPADDR, *PZELKSMTPADDR;

typedef struct _tag_ZELKSMTP {
    char *szServer;
    int port;
    int blAuth;          /* 1: AUTH with szUser and szPass */
    char *szUser;
    char *szPass;
    int blSSL;
    ZELKSMTPADDR *pTo;   /* recipients, in the order they are sent to */
    ZELKSMTPADDR *pFrom; /* the sender, with its display name */
    long reserved1[2];   /* always 0 */
    char *szSubject;     /* ready for the Subject header (an encoded word) */
    char *szBody;
    char *szHeaders;     /* extra header lines, each ended by "\n" */
    long reserved2[5];   /* always 0 */
} ZELKSMTP, *PZELKSMTP;

/* The callback the library calls with an error text when delivery fails. */
typedef void (*ZELKSMTP_ERROR_CB)(const char *szText);

/* The library's three operations, looked up by these names. The text of
 * SzBase64Encode is a malloc block that its caller frees. */
typedef int (*ZELKSMTP_SEND_FN)(ZELKSMTP *pSmtp, ZELKSMTP_ERROR_CB callback);
typedef void (*ZELKSMTP_FREE_FN)(ZELKSMTP *pSmtp);
typedef char *(*ZELKSMTP_BASE64_FN)(const char *szText, int cbText);

#define ZELK_SMTP_SYM_SEND   "ZELKSMTPSendEmail"
#define ZELK_SMTP_SYM_FREE   "ZELKSMTPFreeZELKSMTP"
#define ZELK_SMTP_SYM_BASE64 "SzBase64Encode"

#ifdef __cplusplus
}
#endif

#endif

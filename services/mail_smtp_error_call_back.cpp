/*
 * Reports a failed send twice, as an event log entry and through NLOG_ERR; a null text counts as
 * empty.
 */
#include "services/internal/notify.h"
#include "zelk_log.h"
#include "zelk_mail.h"

void ZELKMailSMTPErrorCallBack(const char *szText)
{
    const char *text = szText != nullptr ? szText : "";
    ZELKLogSet1(1, 3, ZELK_MAIL_EVENT_SEND_FAILED, text, "", "", "");
    NLOG_ERR("Failed to send email. (%s)", text);
}

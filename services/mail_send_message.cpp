/*
 * Sends a tagged mail with a null context, which makes it run detached.
 */
#include "zelk_mail.h"

void ZELKMailSendMessage(const char *szTag, PYLIBSZHASH *ppshValues, const char *szTo,
                         const ZELKMAIL *pMail)
{
    ZELKMailSendMessageEx(szTag, ppshValues, szTo, pMail, nullptr);
}

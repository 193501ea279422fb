/*
 * Sends with prefix mode 1, which puts a "+" before each phone number.
 */
#include "zelk_sms.h"

void ZELKSmsSendMessage(const char *szTag, PYLIBSZHASH *ppshValues, const ZELKSMS *pSms,
                        int nClass)
{
    ZELKSmsSendMessageEx(szTag, ppshValues, pSms, nClass, 1);
}

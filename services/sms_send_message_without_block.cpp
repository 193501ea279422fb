/*
 * The detached counterpart of ZELKSmsSendMessage, with the same prefix mode 1.
 */
#include "zelk_sms.h"

void ZELKSmsSendMessageWithoutBlock(const char *szTag, PYLIBSZHASH *ppshValues,
                                    const ZELKSMS *pSms, int nClass)
{
    ZELKSmsSendMessageWithoutBlockEx(szTag, ppshValues, pSms, nClass, 1);
}

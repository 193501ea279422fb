/*
 * Runs ZELKSmsSendMessageEx through RunDetached. Nothing is sent for a null or empty tag, and the
 * caller gets no result in either case.
 */
#include "services/internal/notify.h"
#include "zelk_sms.h"

void ZELKSmsSendMessageWithoutBlockEx(const char *szTag, PYLIBSZHASH *ppshValues,
                                      const ZELKSMS *pSms, int nClass, int nPrefixMode)
{
    if (szTag == nullptr || szTag[0] == '\0')
        return;
    ylib::notify::RunDetached(
        [&] { ZELKSmsSendMessageEx(szTag, ppshValues, pSms, nClass, nPrefixMode); });
}

/*
 * Passes a null context, which makes ZELKPushserviceSendNotificationForToken send through
 * RunDetached instead of directly in the call.
 */
#include "zelk_pushservice.h"

extern "C" int ZELKPushserviceSendNotification(const char *szCategory, const char *szTargets, const char *szTag,
                                               PYLIBSZHASH *ppshValues, PYLIBSZHASH *ppshExtra)
{
    return ZELKPushserviceISendNotification(szCategory, szTargets, szTag, ppshValues, ppshExtra, nullptr);
}

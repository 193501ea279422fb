/*
 * Chooses the customized text when ZELK_PUSH_CUSTOM_MAILS has one for the tag, then hands the
 * event on; the result is 0 whatever becomes of it.
 */
#include <string>

#include "zelk_notify.h"
#include "zelk_pushservice.h"

extern "C" int ZELKPushserviceISendNotification(const char *szCategory, const char *szTargets, const char *szTag,
                                                PYLIBSZHASH *ppshValues, PYLIBSZHASH *ppshExtra, void *pContext)
{
    // These only serve to see whether the lookup succeeds; the sender fetches the text again
    // itself.
    std::string subject(4096, '\0'), body(4096, '\0');
    const char *custom = nullptr;
    if (szTag != nullptr &&
        ZELKSysNotifyGetNotificationContent(ZELK_PUSH_CUSTOM_MAILS, szTag, subject.data(), 4096, body.data(), 4096) == 0)
        custom = ZELK_PUSH_CUSTOM_MAILS;
    ZELKPushserviceSendNotificationForToken(szCategory, szTag, custom, szTargets, ppshValues, ppshExtra, pContext);
    return 0;
}

/*
 * Sends a notification by tag without a context, so SMS does not block.
 */
#include "zelk_notify.h"

extern "C" int ZELKSysNotifySendNotifiction(const char *szTag, PYLIBSZHASH *ppshValues)
{
    return ZELKSysNotifyISendByTag(szTag, ppshValues, nullptr);
}
